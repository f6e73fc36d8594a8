-- Schemas, the name mapping and the registries: what the host keeps in its
-- catalog and PostgreSQL does not (aliases, table spaces, partition groups,
-- distribution keys, host-only authorities, the instance owner).
CREATE SCHEMA IF NOT EXISTS xdqhost;
CREATE SCHEMA IF NOT EXISTS xdqcompat;
CREATE SCHEMA IF NOT EXISTS syscat;
CREATE SCHEMA IF NOT EXISTS sysproc;
CREATE SCHEMA IF NOT EXISTS systarq;
GRANT USAGE ON SCHEMA xdqhost, xdqcompat, syscat, sysproc, systarq TO PUBLIC;

-- Host rewriting needs xdqcompat ahead of pg_catalog (integer AVG, COUNT(*)).
DO $$
BEGIN
  EXECUTE format('ALTER DATABASE %I SET search_path = "$user", xdqcompat, pg_catalog, public', current_database());
END $$;

CREATE OR REPLACE FUNCTION xdqhost.host_name(n text) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
  AS $$ SELECT translate(n, 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz',
                            'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ')::varchar $$;

-- The host name of a role; role 0 (ACL "public") is PUBLIC.
CREATE OR REPLACE FUNCTION xdqhost.authid_of(r oid) RETURNS varchar
  LANGUAGE sql STABLE STRICT
  AS $$ SELECT CASE WHEN r = 0 THEN 'PUBLIC'::varchar
                    ELSE (SELECT xdqhost.host_name(rolname) FROM pg_catalog.pg_roles WHERE oid = r) END $$;

-- One row: the instance this database belongs to.
CREATE TABLE IF NOT EXISTS xdqhost.instance (
  one      boolean PRIMARY KEY DEFAULT true CHECK (one),
  name     varchar(8) NOT NULL,
  owner    varchar(128) NOT NULL          -- host form (upper case)
);

-- Authorization ids that are not plain users: groups (G) and host roles (R).
-- A role missing here is a user when it can log in and a group otherwise.
CREATE TABLE IF NOT EXISTS xdqhost.authids (
  rolname  name PRIMARY KEY,
  idtype   char(1) NOT NULL CHECK (idtype IN ('U', 'G', 'R'))
);

-- Database partitions (loaded from xdqnodes.cfg) and partition groups; a
-- group with null members spans every partition.
CREATE TABLE IF NOT EXISTS xdqhost.nodes (
  nodenum  integer PRIMARY KEY,
  hostname text NOT NULL DEFAULT 'localhost'
);
INSERT INTO xdqhost.nodes VALUES (0, 'localhost') ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS xdqhost.nodegroups (
  ngname   varchar(128) PRIMARY KEY,
  members  integer[]
);
INSERT INTO xdqhost.nodegroups VALUES ('CATGROUP', ARRAY[0]), ('DEFAULTGROUP', NULL), ('TEMPGROUP', NULL)
  ON CONFLICT DO NOTHING;

-- Table spaces: a name, an id, a data type (A any, L large, T temporary) and
-- a partition group. Data is stored in PostgreSQL's own space regardless.
CREATE TABLE IF NOT EXISTS xdqhost.tablespaces (
  tbspace   varchar(128) PRIMARY KEY,
  tbspaceid integer NOT NULL UNIQUE,
  datatype  char(1) NOT NULL CHECK (datatype IN ('A', 'L', 'T', 'U')),
  ngname    varchar(128) NOT NULL REFERENCES xdqhost.nodegroups
);
INSERT INTO xdqhost.tablespaces VALUES
  ('CATSPACE', 0, 'A', 'CATGROUP'), ('TEMPSPACE', 1, 'T', 'TEMPGROUP'), ('USERSPACE', 2, 'A', 'DEFAULTGROUP')
  ON CONFLICT DO NOTHING;

-- What a host CREATE TABLE says beyond PostgreSQL: its table space and its
-- distribution key (column names in PostgreSQL form, in key order). A
-- materialized query table (kind S) names its base table and a staging table
-- its materialized query table and the trigger on the base table that fills
-- it (propagation); both are integrity pending until SET INTEGRITY.
CREATE TABLE IF NOT EXISTS xdqhost.tables (
  relschema   name NOT NULL,
  relname     name NOT NULL,
  tbspace     varchar(128) NOT NULL DEFAULT 'USERSPACE' REFERENCES xdqhost.tablespaces,
  partkey     name[],
  create_time timestamp NOT NULL DEFAULT statement_timestamp(),
  PRIMARY KEY (relschema, relname)
);
ALTER TABLE xdqhost.tables
  ADD COLUMN IF NOT EXISTS kind char(1) NOT NULL DEFAULT 'T' CHECK (kind IN ('T', 'S')),
  ADD COLUMN IF NOT EXISTS base_schema name,
  ADD COLUMN IF NOT EXISTS base_name name,
  ADD COLUMN IF NOT EXISTS pending boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS propagation name;

-- Aliases: a view over the target (when the target exists) plus this row,
-- which stays when the target goes, as the host's alias does.
CREATE TABLE IF NOT EXISTS xdqhost.aliases (
  relschema   name NOT NULL,
  relname     name NOT NULL,
  baseschema  name NOT NULL,
  basename    name NOT NULL,
  definer     name NOT NULL DEFAULT session_user,
  create_time timestamp NOT NULL DEFAULT statement_timestamp(),
  PRIMARY KEY (relschema, relname)
);

-- Table authorities PostgreSQL has no privilege for (CONTROL, INDEX beyond
-- the owner's).
CREATE TABLE IF NOT EXISTS xdqhost.tabauth (
  relschema  name NOT NULL,
  relname    name NOT NULL,
  grantee    varchar(128) NOT NULL,      -- host form, or PUBLIC
  authority  varchar(10) NOT NULL CHECK (authority IN ('CONTROL', 'INDEX', 'ALTER')),
  grantable  boolean NOT NULL DEFAULT false,
  PRIMARY KEY (relschema, relname, grantee, authority)
);

-- Database authorities (DBADM, DATAACCESS, ACCESSCTRL, IMPLICIT_SCHEMA, ...).
CREATE TABLE IF NOT EXISTS xdqhost.dbauth (
  grantee   varchar(128) NOT NULL,       -- host form, or PUBLIC
  authority varchar(30) NOT NULL,
  PRIMARY KEY (grantee, authority)
);
INSERT INTO xdqhost.dbauth VALUES ('PUBLIC', 'IMPLICIT_SCHEMA'), ('PUBLIC', 'CONNECT'), ('PUBLIC', 'CREATETAB')
  ON CONFLICT DO NOTHING;

-- The role of this database that holds the data rights of DATAACCESS
-- (hostpg_authority.sql); roles are the cluster's, so it is named after the
-- database.
CREATE OR REPLACE FUNCTION xdqhost.data_role() RETURNS name
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT ('xdqhost_data_' || d.oid)::name FROM pg_catalog.pg_database d WHERE d.datname = current_database() $$;

-- Routines: what a host CREATE FUNCTION/PROCEDURE declares beyond
-- PostgreSQL (its specific name and options).
CREATE TABLE IF NOT EXISTS xdqhost.routines (
  routine      oid PRIMARY KEY,             -- pg_catalog.pg_proc oid
  specificname varchar(128) NOT NULL,
  fenced       char(1) NOT NULL DEFAULT 'Y',
  threadsafe   char(1) NOT NULL DEFAULT 'N',
  create_time  timestamp NOT NULL DEFAULT statement_timestamp()
);

ALTER TABLE xdqhost.routines
  ADD COLUMN IF NOT EXISTS routineschema name,
  ADD COLUMN IF NOT EXISTS kind char(1) NOT NULL DEFAULT 'S' CHECK (kind IN ('S', 'T', 'P')),
  ADD COLUMN IF NOT EXISTS library varchar(128),
  ADD COLUMN IF NOT EXISTS entry varchar(128),
  ADD COLUMN IF NOT EXISTS style varchar(20),
  ADD COLUMN IF NOT EXISTS scratchpad integer NOT NULL DEFAULT 0,
  ADD COLUMN IF NOT EXISTS finalcall boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS dbinfo boolean NOT NULL DEFAULT false;
CREATE UNIQUE INDEX IF NOT EXISTS routines_specific ON xdqhost.routines (routineschema, specificname);

-- The host types a routine declares for its parameters (ROWTYPE P in, O
-- out, B in and out), its scalar result (C) and its table columns (R).
CREATE TABLE IF NOT EXISTS xdqhost.routine_parms (
  routine    oid NOT NULL REFERENCES xdqhost.routines ON DELETE CASCADE,
  rowtype    char(1) NOT NULL CHECK (rowtype IN ('P', 'O', 'B', 'C', 'R')),
  ordinal    smallint NOT NULL,
  parmname   name,
  typeschema varchar(128) NOT NULL,
  typename   varchar(128) NOT NULL,
  length     integer NOT NULL,
  scale      smallint NOT NULL,
  codepage   smallint NOT NULL,
  locator    boolean NOT NULL DEFAULT false,
  PRIMARY KEY (routine, rowtype, ordinal)
);

-- The host type a column was declared with (PostgreSQL keeps CLOB, LONG
-- VARCHAR and DBCLOB alike as text, BLOB and FOR BIT DATA as bytea); a
-- column of a distinct type names the type, whose source is in
-- distinct_types.
CREATE TABLE IF NOT EXISTS xdqhost.coltypes (
  relschema  name NOT NULL,
  relname    name NOT NULL,
  attname    name NOT NULL,
  typeschema varchar(128) NOT NULL,
  typename   varchar(128) NOT NULL,
  length     integer NOT NULL,
  scale      smallint NOT NULL,
  codepage   smallint NOT NULL,
  PRIMARY KEY (relschema, relname, attname)
);

CREATE TABLE IF NOT EXISTS xdqhost.distinct_types (
  typschema  name NOT NULL,
  typname    name NOT NULL,
  sourcename varchar(128) NOT NULL,
  length     integer NOT NULL,
  scale      smallint NOT NULL,
  codepage   smallint NOT NULL,
  PRIMARY KEY (typschema, typname)
);

-- The key of a nickname, from the unique index declared on it (a
-- foreign table has no primary key of its own); seq counts from 1.
CREATE TABLE IF NOT EXISTS xdqhost.nickname_keys (
  relschema name NOT NULL,
  relname   name NOT NULL,
  attname   name NOT NULL,
  seq       smallint NOT NULL,
  PRIMARY KEY (relschema, relname, attname),
  UNIQUE (relschema, relname, seq)
);

GRANT SELECT ON ALL TABLES IN SCHEMA xdqhost TO PUBLIC;

-- Registry writers, for the statements the client rewrites into calls.
-- They run as the package owner, so each checks the caller's own right first.

-- The relation s.n of one of `kinds`, which the session user must own
-- (42704 when there is none, 42501 when it is another's).
CREATE OR REPLACE FUNCTION xdqhost.owned_relation(s name, n name, kinds "char"[], what text)
  RETURNS oid LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel oid;
BEGIN
  SELECT c.oid INTO rel FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace
   WHERE ns.nspname = s AND c.relname = n AND c.relkind = ANY (kinds);
  IF rel IS NULL THEN
    RAISE EXCEPTION '% %.% not found', what, s, n USING ERRCODE = '42704';
  END IF;
  IF NOT pg_has_role(session_user, (SELECT relowner FROM pg_catalog.pg_class WHERE oid = rel), 'USAGE') THEN
    RAISE EXCEPTION 'not the owner of %.%', s, n USING ERRCODE = '42501';
  END IF;
  RETURN rel;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.register_table(s name, n name, ts varchar, pk name[])
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM xdqhost.owned_relation(s, n, '{r,p}', 'table');
  IF NOT EXISTS (SELECT 1 FROM xdqhost.tablespaces WHERE tbspace = ts) THEN
    RAISE EXCEPTION 'table space % not found', ts USING ERRCODE = '42704';
  END IF;
  INSERT INTO xdqhost.tables (relschema, relname, tbspace, partkey) VALUES (s, n, ts, pk)
    ON CONFLICT (relschema, relname) DO UPDATE SET tbspace = excluded.tbspace, partkey = excluded.partkey;
END $$;

-- The unique index declared on a nickname that gives its key (CREATE
-- UNIQUE INDEX ... SPECIFICATION ONLY): names in host form, the columns in
-- key order. One key per nickname, declared by its owner.
CREATE OR REPLACE FUNCTION xdqhost.nickname_key(ns varchar, nn varchar, cols varchar[])
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s name := xdqhost.host_name(ns);
  n name := xdqhost.host_name(nn);
  rel oid := xdqhost.owned_relation(s, n, '{f}', 'nickname');
  col name;
BEGIN
  IF EXISTS (SELECT 1 FROM xdqhost.nickname_keys WHERE relschema = s AND relname = n) THEN
    RAISE EXCEPTION 'nickname %.% already has a key', ns, nn USING ERRCODE = '42710';
  END IF;
  IF coalesce(cardinality(cols), 0) = 0 THEN
    RAISE EXCEPTION 'no key columns' USING ERRCODE = '22023';
  END IF;
  FOR i IN 1 .. cardinality(cols) LOOP
    col := xdqhost.host_name(cols[i]);
    IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = rel AND a.attname = col AND a.attnum > 0
                                                  AND NOT a.attisdropped) THEN
      RAISE EXCEPTION 'column % not in %.%', cols[i], ns, nn USING ERRCODE = '42703';
    END IF;
    IF EXISTS (SELECT 1 FROM xdqhost.nickname_keys WHERE relschema = s AND relname = n AND attname = col) THEN
      RAISE EXCEPTION 'column % named twice', cols[i] USING ERRCODE = '42711';
    END IF;
    INSERT INTO xdqhost.nickname_keys VALUES (s, n, col, i);
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.register_alias(s name, n name, bs name, bn name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM xdqhost.aliases WHERE relschema = s AND relname = n)
     OR EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace
                 WHERE ns.nspname = s AND c.relname = n AND c.relkind <> 'v') THEN
    RAISE EXCEPTION 'name %.% already in use', s, n USING ERRCODE = '42710';
  END IF;
  IF NOT has_schema_privilege(session_user, s, 'CREATE') THEN
    RAISE EXCEPTION 'no CREATEIN on schema %', s USING ERRCODE = '42501';
  END IF;
  INSERT INTO xdqhost.aliases (relschema, relname, baseschema, basename, definer)
    VALUES (s, n, bs, bn, session_user);
END $$;

-- CREATE ALIAS: the registry row, and a view when the target exists (the
-- view runs as the caller, so the caller's rights on the target count).
CREATE OR REPLACE FUNCTION xdqhost.create_alias(s name, n name, bs name, bn name)
  RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  PERFORM xdqhost.register_alias(s, n, bs, bn);
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace
              WHERE ns.nspname = bs AND c.relname = bn) THEN
    EXECUTE format('CREATE VIEW %I.%I AS SELECT * FROM %I.%I', s, n, bs, bn);
  END IF;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.unregister_alias(s name, n name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM xdqhost.aliases WHERE relschema = s AND relname = n) THEN
    RAISE EXCEPTION 'alias %.% not found', s, n USING ERRCODE = '42704';
  END IF;
  IF NOT (pg_has_role(session_user, (SELECT definer FROM xdqhost.aliases WHERE relschema = s AND relname = n), 'USAGE')
          OR has_schema_privilege(session_user, s, 'CREATE')) THEN
    RAISE EXCEPTION 'no right to drop alias %.%', s, n USING ERRCODE = '42501';
  END IF;
  DELETE FROM xdqhost.aliases WHERE relschema = s AND relname = n;
END $$;

-- GRANT DBADM/DATAACCESS/ACCESSCTRL ON DATABASE: only a holder of DBADM (or
-- ACCESSCTRL, or the database owner) may grant; DBADM brings the other two.
-- The administrative authorities need the database owner: this host has no
-- security administrator of its own, and an ACCESSCTRL holder could give
-- itself DBADM back. The others need DBADM or ACCESSCTRL too.
CREATE OR REPLACE FUNCTION xdqhost.check_dbauth_right(verb text, authority varchar)
  RETURNS void LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  me varchar := xdqhost.host_name(session_user);
BEGIN
  IF NOT (pg_has_role(session_user, (SELECT datdba FROM pg_catalog.pg_database WHERE datname = current_database()),
                      'USAGE')
          OR (upper(authority) NOT IN ('DBADM', 'DATAACCESS', 'ACCESSCTRL', 'SECADM')
              AND EXISTS (SELECT 1 FROM xdqhost.dbauth d
                           WHERE d.grantee = me AND d.authority IN ('DBADM', 'ACCESSCTRL')))) THEN
    RAISE EXCEPTION 'user % may not % %', me, verb, upper(authority) USING ERRCODE = '42501';
  END IF;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.grant_dbauth(authority varchar, grantee varchar)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  a  varchar := upper(authority);
BEGIN
  PERFORM xdqhost.check_dbauth_right('grant', authority);
  INSERT INTO xdqhost.dbauth VALUES (grantee, a) ON CONFLICT DO NOTHING;
  IF a = 'DBADM' THEN
    INSERT INTO xdqhost.dbauth VALUES (grantee, 'DATAACCESS'), (grantee, 'ACCESSCTRL') ON CONFLICT DO NOTHING;
  END IF;
END $$;

DROP FUNCTION IF EXISTS xdqhost.grant_tabauth(name, name, varchar, varchar, boolean);
CREATE FUNCTION xdqhost.grant_tabauth(s name, n name, who varchar, auth varchar, withgrant boolean)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace
                  WHERE ns.nspname = s AND c.relname = n AND pg_has_role(session_user, c.relowner, 'USAGE')) THEN
    RAISE EXCEPTION 'not the owner of %.%', s, n USING ERRCODE = '42501';
  END IF;
  INSERT INTO xdqhost.tabauth AS t VALUES (s, n, who, upper(auth), withgrant)
    ON CONFLICT (relschema, relname, grantee, authority) DO UPDATE SET grantable = excluded.grantable;
END $$;

-- Partition of this connection (connection attribute 1290 sets it).
CREATE OR REPLACE FUNCTION xdqhost.current_node() RETURNS integer
  LANGUAGE sql STABLE
  AS $$ SELECT coalesce(nullif(current_setting('xdqhost.partition', true), ''), '0')::integer $$;

-- CURRENT TIMEZONE: the offset of the session's time zone from UTC.
CREATE OR REPLACE FUNCTION xdqhost.current_timezone() RETURNS interval
  LANGUAGE sql STABLE
  AS $$ SELECT extract(timezone FROM statement_timestamp())::integer * interval '1 second' $$;

-- Registry rows go with their objects (an alias stays when its target goes,
-- as on the host; DROP ALIAS removes it). A host trigger's function goes
-- with its table through PostgreSQL's own dependency (hostpg_session.sql).
CREATE OR REPLACE FUNCTION xdqhost.on_sql_drop() RETURNS event_trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  o record;
  dep record;
BEGIN
  FOR o IN SELECT * FROM pg_event_trigger_dropped_objects() LOOP
    IF o.object_type IN ('table', 'view', 'foreign table', 'materialized view') THEN
      -- A materialized query table takes its staging tables along; a staging
      -- table takes its propagation trigger on the base table.
      FOR dep IN SELECT x.relschema, x.relname FROM xdqhost.tables x
                  WHERE x.base_schema = o.schema_name AND x.base_name = o.object_name AND x.propagation IS NOT NULL LOOP
        EXECUTE format('DROP TABLE IF EXISTS %I.%I', dep.relschema, dep.relname);
      END LOOP;
      FOR dep IN SELECT x.propagation FROM xdqhost.tables x
                  WHERE x.relschema = o.schema_name AND x.relname = o.object_name AND x.propagation IS NOT NULL LOOP
        EXECUTE format('DROP FUNCTION IF EXISTS %I.%I() CASCADE', o.schema_name, dep.propagation);
      END LOOP;
      DELETE FROM xdqhost.tables WHERE relschema = o.schema_name AND relname = o.object_name;
      DELETE FROM xdqhost.tabauth WHERE relschema = o.schema_name AND relname = o.object_name;
      DELETE FROM xdqhost.coltypes WHERE relschema = o.schema_name AND relname = o.object_name;
      DELETE FROM xdqhost.nickname_keys WHERE relschema = o.schema_name AND relname = o.object_name;
    ELSIF o.object_type IN ('table column', 'foreign table column') THEN
      DELETE FROM xdqhost.coltypes c
       USING pg_catalog.pg_class r JOIN pg_catalog.pg_namespace n ON n.oid = r.relnamespace
       WHERE r.oid = o.objid AND c.relschema = n.nspname AND c.relname = r.relname
         AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = r.oid AND a.attname = c.attname
                                                      AND NOT a.attisdropped);
      -- A nickname's key goes whole when one of its columns goes.
      DELETE FROM xdqhost.nickname_keys k
       USING pg_catalog.pg_class r JOIN pg_catalog.pg_namespace n ON n.oid = r.relnamespace
       WHERE r.oid = o.objid AND k.relschema = n.nspname AND k.relname = r.relname
         AND EXISTS (SELECT 1 FROM xdqhost.nickname_keys g
                      WHERE g.relschema = k.relschema AND g.relname = k.relname
                        AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_attribute a WHERE a.attrelid = r.oid
                                                                     AND a.attname = g.attname
                                                                     AND NOT a.attisdropped));
    ELSIF o.object_type IN ('type', 'domain') THEN
      DELETE FROM xdqhost.distinct_types d
       WHERE d.typschema = o.schema_name
         AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
                          WHERE n.nspname = d.typschema AND t.typname = d.typname);
    ELSIF o.object_type IN ('function', 'procedure', 'aggregate') THEN
      DELETE FROM xdqhost.routines WHERE routine = o.objid;
    END IF;
  END LOOP;
END $$;
REVOKE ALL ON FUNCTION xdqhost.on_sql_drop() FROM PUBLIC;
DROP EVENT TRIGGER IF EXISTS xdqhost_sql_drop;
CREATE EVENT TRIGGER xdqhost_sql_drop ON sql_drop EXECUTE FUNCTION xdqhost.on_sql_drop();
