-- The host's system routines the product calls.

-- Owner of the instance, in host form.
CREATE OR REPLACE FUNCTION sysproc.auth_get_instance_authid() RETURNS varchar
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
  AS $$ SELECT coalesce((SELECT i.owner FROM xdqhost.instance i), xdqhost.authid_of(10))::varchar $$;

-- 'Y' when PostgreSQL lets the host id's role name server-side files as
-- COPY does: kind WRITE through pg_write_server_files, READ through
-- pg_read_server_files (a superuser holds both); else 'N'.
CREATE OR REPLACE FUNCTION xdqhost.server_files_right(authid varchar, kind varchar) RETURNS char(1)
  LANGUAGE sql STABLE SET search_path = pg_catalog AS $$
  SELECT CASE WHEN EXISTS (
    SELECT 1 FROM pg_roles r WHERE r.rolname = xdqhost.host_name(authid)
      AND pg_has_role(r.oid, CASE WHEN upper(kind) = 'WRITE' THEN 'pg_write_server_files'
                                  ELSE 'pg_read_server_files' END, 'USAGE'))
  THEN 'Y' ELSE 'N' END::char(1) $$;

-- The database-level authorities that each of the grantees (host form)
-- holds directly: its own rows, the database owner's implicit ones and the
-- instance's system authorities of the instance owner and superusers.
CREATE OR REPLACE FUNCTION xdqhost.held(grantees varchar[]) RETURNS TABLE (grantee varchar, authority varchar)
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT d.grantee::varchar, d.authority::varchar FROM xdqhost.dbauth d WHERE d.grantee = ANY (grantees)
  UNION
  SELECT g.id, a.authority
    FROM unnest(grantees) g(id),
         unnest(ARRAY['DBADM', 'DATAACCESS', 'ACCESSCTRL', 'SECADM', 'CONNECT', 'CREATETAB', 'IMPLICIT_SCHEMA',
                      'LOAD']::varchar[]) a(authority)
   WHERE g.id = (SELECT xdqhost.authid_of(db.datdba) FROM pg_catalog.pg_database db
                  WHERE db.datname = current_database())
  UNION
  SELECT g.id, a.authority
    FROM unnest(grantees) g(id), unnest(ARRAY['SYSADM', 'SYSCTRL', 'SYSMAINT', 'SYSMON']::varchar[]) a(authority)
   WHERE g.id = sysproc.auth_get_instance_authid()
      OR EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = xdqhost.host_name(g.id) AND r.rolsuper) $$;

-- Whether grantee (host form) holds a database-level authority directly.
CREATE OR REPLACE FUNCTION xdqhost.holds(grantee varchar, authority varchar) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM xdqhost.held(ARRAY[grantee]) h WHERE h.authority = holds.authority) $$;

-- The authorities of an authorization id and how it holds each: directly
-- (D_USER, D_GROUP through a group it belongs to, D_PUBLIC), or through a
-- host role granted to it, to one of its groups or to PUBLIC. Y / N, and *
-- where a column does not apply to the id's type.
CREATE OR REPLACE FUNCTION sysproc.auth_list_authorities_for_authid(authid varchar, authidtype varchar)
  RETURNS TABLE (authority varchar, d_user char(1), d_group char(1), d_public char(1),
                 role_user char(1), role_group char(1), role_public char(1), d_role char(1))
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  WITH me AS (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = xdqhost.host_name(authid)),
  -- roles the id belongs to, directly (groups, roles) and through roles
  member_of AS (
    WITH RECURSIVE up(roleid, via_group) AS (
      SELECT m.roleid, xdqhost.authid_type(xdqhost.authid_of(m.roleid)) = 'G'
        FROM pg_catalog.pg_auth_members m, me WHERE m.member = me.oid
      UNION
      SELECT m.roleid, up.via_group OR xdqhost.authid_type(xdqhost.authid_of(m.roleid)) = 'G'
        FROM pg_catalog.pg_auth_members m JOIN up ON m.member = up.roleid)
    SELECT xdqhost.authid_of(up.roleid) AS id, xdqhost.authid_type(xdqhost.authid_of(up.roleid)) AS idtype,
           up.via_group FROM up),
  -- what the id, PUBLIC and every role it belongs to hold, read once
  held AS (
    SELECT h.grantee, h.authority
      FROM xdqhost.held(ARRAY[authid, 'PUBLIC']::varchar[] || ARRAY(SELECT m.id FROM member_of m)) h),
  auths(authority) AS (
    VALUES ('ACCESSCTRL'), ('BINDADD'), ('CONNECT'), ('CREATETAB'), ('CREATE_EXTERNAL_ROUTINE'),
           ('CREATE_NOT_FENCED_ROUTINE'), ('DATAACCESS'), ('DBADM'), ('EXPLAIN'), ('IMPLICIT_SCHEMA'), ('LOAD'),
           ('QUIESCE_CONNECT'), ('SECADM'), ('SQLADM'), ('SYSADM'), ('SYSCTRL'), ('SYSMAINT'), ('SYSMON'),
           ('WLMADM')),
  own AS (
    SELECT a.authority, EXISTS (SELECT 1 FROM held h WHERE h.grantee = authid AND h.authority = a.authority) AS y
      FROM auths a)
  SELECT a.authority::varchar,
         CASE WHEN upper(authidtype) <> 'U' THEN '*' WHEN a.y THEN 'Y' ELSE 'N' END,
         CASE WHEN upper(authidtype) = 'R' THEN '*'
              WHEN upper(authidtype) = 'G' THEN CASE WHEN a.y THEN 'Y' ELSE 'N' END
              WHEN EXISTS (SELECT 1 FROM member_of m JOIN held h ON h.grantee = m.id
                            WHERE m.idtype = 'G' AND h.authority = a.authority) THEN 'Y'
              ELSE 'N' END,
         CASE WHEN EXISTS (SELECT 1 FROM held h WHERE h.grantee = 'PUBLIC' AND h.authority = a.authority) THEN 'Y'
              ELSE 'N' END,
         CASE WHEN upper(authidtype) <> 'U' THEN '*'
              WHEN EXISTS (SELECT 1 FROM member_of m JOIN held h ON h.grantee = m.id
                            WHERE m.idtype = 'R' AND NOT m.via_group AND h.authority = a.authority) THEN 'Y'
              ELSE 'N' END,
         CASE WHEN upper(authidtype) = 'R' THEN '*'
              WHEN EXISTS (SELECT 1 FROM member_of m JOIN held h ON h.grantee = m.id
                            WHERE m.idtype = 'R' AND m.via_group AND h.authority = a.authority) THEN 'Y'
              ELSE 'N' END,
         'N',
         CASE WHEN upper(authidtype) <> 'R' THEN '*' WHEN a.y THEN 'Y' ELSE 'N' END
    FROM own a $$;
