-- What the host's DDL does beyond PostgreSQL's: the implicit schema, the
-- declared host types, the index key limit, routine declarations with their
-- options, and the authorities PostgreSQL has no privilege for. The client
-- rewrites a host DDL statement into one DO block that runs PostgreSQL's
-- statement as the caller and calls these functions; a rollback undoes both.
-- Functions that write a registry run as the package owner and check the
-- caller's (session_user's) rights first.

-- The schema an object is created in, created when missing when the caller
-- holds IMPLICIT_SCHEMA (PUBLIC does by default); the caller owns it. A host
-- schema bounds no reading: what a user may use of it is decided by the
-- privileges of each object, so everybody may look into it.
CREATE OR REPLACE FUNCTION xdqhost.implicit_schema(s name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_namespace WHERE nspname = s) THEN
    RETURN;
  END IF;
  IF NOT (xdqhost.holds(xdqhost.host_name(session_user), 'IMPLICIT_SCHEMA')
          OR xdqhost.holds('PUBLIC', 'IMPLICIT_SCHEMA')
          OR has_database_privilege(session_user, current_database(), 'CREATE')) THEN
    RAISE EXCEPTION 'user % may not create schema % implicitly', xdqhost.host_name(session_user),
      xdqhost.host_name(s) USING ERRCODE = '42501';
  END IF;
  -- A session that made the schema at the same moment holds it until its
  -- transaction ends; once it commits, the schema stands, as the caller wanted.
  BEGIN
    EXECUTE format('CREATE SCHEMA %I AUTHORIZATION %I', s, session_user);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO PUBLIC', s);
  EXCEPTION WHEN unique_violation OR duplicate_schema THEN
    NULL;
  END;
END $$;

-- Whether the caller owns a relation (through a role it belongs to).
CREATE OR REPLACE FUNCTION xdqhost.owns_relation(s name, n name) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace
                  WHERE ns.nspname = s AND c.relname = n AND pg_has_role(session_user, c.relowner, 'USAGE')) $$;

-- A relation by its PostgreSQL names; 42704 when there is none.
CREATE OR REPLACE FUNCTION xdqhost.relation_oid(s name, n name) RETURNS oid
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel oid;
BEGIN
  SELECT r.oid INTO rel FROM pg_catalog.pg_class r JOIN pg_catalog.pg_namespace ns ON ns.oid = r.relnamespace
   WHERE ns.nspname = s AND r.relname = n;
  IF rel IS NULL THEN
    RAISE EXCEPTION '%.% is an undefined name', xdqhost.host_name(s), xdqhost.host_name(n) USING ERRCODE = '42704';
  END IF;
  RETURN rel;
END $$;

-- Declared host types of columns: rows of (column, type name, length, scale,
-- code page); an empty type name means the column's distinct type, taken
-- from the column itself.
CREATE OR REPLACE FUNCTION xdqhost.register_columns(s name, n name, cols text[])
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c text[];
  rel oid := xdqhost.relation_oid(s, n);
  dom record;
BEGIN
  IF NOT xdqhost.owns_relation(s, n) THEN
    RAISE EXCEPTION 'not the owner of %.%', s, n USING ERRCODE = '42501';
  END IF;
  IF cols IS NULL OR cardinality(cols) = 0 THEN
    RETURN;
  END IF;
  FOREACH c SLICE 1 IN ARRAY cols LOOP
    IF c[2] = '' THEN
      SELECT tn.nspname AS typschema, ty.typname INTO dom
        FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_type ty ON ty.oid = a.atttypid
        JOIN pg_catalog.pg_namespace tn ON tn.oid = ty.typnamespace
       WHERE a.attrelid = rel AND a.attname = c[1] AND ty.typtype = 'd';
      IF NOT FOUND THEN
        RAISE EXCEPTION 'column % of %.% has no distinct type', c[1], s, n USING ERRCODE = '42704';
      END IF;
      INSERT INTO xdqhost.coltypes
        SELECT s, n, c[1], xdqhost.host_name(dom.typschema), xdqhost.host_name(dom.typname), d.length, d.scale,
               d.codepage
          FROM xdqhost.distinct_types d WHERE d.typschema = dom.typschema AND d.typname = dom.typname
        ON CONFLICT (relschema, relname, attname) DO UPDATE
          SET typeschema = excluded.typeschema, typename = excluded.typename, length = excluded.length,
              scale = excluded.scale, codepage = excluded.codepage;
    ELSE
      INSERT INTO xdqhost.coltypes VALUES (s, n, c[1], 'SYSTARQ', c[2], c[3]::integer, c[4]::smallint, c[5]::smallint)
        ON CONFLICT (relschema, relname, attname) DO UPDATE
          SET typeschema = excluded.typeschema, typename = excluded.typename, length = excluded.length,
              scale = excluded.scale, codepage = excluded.codepage;
    END IF;
  END LOOP;
END $$;

-- CREATE DISTINCT TYPE: the source type as declared (the domain's base type
-- loses CLOB against LONG VARCHAR, BLOB against FOR BIT DATA).
CREATE OR REPLACE FUNCTION xdqhost.register_distinct(s name, n name, source varchar, len integer, sc smallint,
                                                     cp smallint)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace ns ON ns.oid = t.typnamespace
                  WHERE ns.nspname = s AND t.typname = n AND t.typtype = 'd'
                    AND pg_has_role(session_user, t.typowner, 'USAGE')) THEN
    RAISE EXCEPTION 'not the owner of distinct type %.%', s, n USING ERRCODE = '42501';
  END IF;
  INSERT INTO xdqhost.distinct_types VALUES (s, n, source, len, sc, cp)
    ON CONFLICT (typschema, typname) DO UPDATE
      SET sourcename = excluded.sourcename, length = excluded.length, scale = excluded.scale,
          codepage = excluded.codepage;
END $$;

-- Width in bytes that a column adds to an index key, from its declared host
-- type when it has one; null for the types no index takes (LOBs, XML, LONG).
CREATE OR REPLACE FUNCTION xdqhost.key_width(typename varchar, len integer) RETURNS integer
  LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE typename
           WHEN 'SMALLINT' THEN 2 WHEN 'INTEGER' THEN 4 WHEN 'BIGINT' THEN 8 WHEN 'REAL' THEN 4
           WHEN 'DOUBLE' THEN 8 WHEN 'DECIMAL' THEN len / 2 + 1
           WHEN 'CHARACTER' THEN len WHEN 'VARCHAR' THEN len
           WHEN 'GRAPHIC' THEN 2 * len WHEN 'VARGRAPHIC' THEN 2 * len
           WHEN 'DATE' THEN 4 WHEN 'TIME' THEN 3 WHEN 'TIMESTAMP' THEN 10
           ELSE NULL END $$;

-- The host refuses an index whose key is longer than 1024 bytes (SQL code
-- -614) and one over a LOB, LONG or XML column.
CREATE OR REPLACE FUNCTION xdqhost.check_index_key(s name, n name, cols name[])
  RETURNS void LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  total integer := 0;
  col record;
BEGIN
  FOR col IN
    SELECT k.attname, coalesce(ct.typename, xdqhost.type_name(a.atttypid)) AS typename,
           coalesce(ct.length, xdqhost.type_length(a.atttypid, a.atttypmod)) AS length,
           a.attname IS NULL AS missing
      FROM unnest(cols) k(attname)
      LEFT JOIN (pg_catalog.pg_attribute a JOIN pg_catalog.pg_class r ON r.oid = a.attrelid
                 JOIN pg_catalog.pg_namespace ns ON ns.oid = r.relnamespace)
        ON ns.nspname = s AND r.relname = n AND a.attname = k.attname AND NOT a.attisdropped
      LEFT JOIN xdqhost.coltypes ct ON ct.relschema = s AND ct.relname = n AND ct.attname = k.attname
  LOOP
    IF col.missing THEN
      CONTINUE;  -- CREATE INDEX reports the unknown column or table itself
    END IF;
    IF xdqhost.key_width(col.typename, col.length) IS NULL THEN
      RAISE EXCEPTION 'column % of type % cannot be part of an index key', xdqhost.host_name(col.attname),
        col.typename USING ERRCODE = '42962';
    END IF;
    total := total + xdqhost.key_width(col.typename, col.length);
  END LOOP;
  IF total > 1024 THEN
    RAISE EXCEPTION '[sqlcode=-614] the index key of %.% is % bytes long, longer than 1024',
      xdqhost.host_name(s), xdqhost.host_name(n), total USING ERRCODE = '54008';
  END IF;
END $$;

-- GRANT and REVOKE on a table: the caller must hold every privilege with
-- the grant option (PostgreSQL would only warn), CONTROL being the owner's
-- or a registry grant.
CREATE OR REPLACE FUNCTION xdqhost.check_table_grant(s name, n name, privs text[])
  RETURNS void LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel oid := xdqhost.relation_oid(s, n);
  p text;
  control boolean;
BEGIN
  control := xdqhost.owns_relation(s, n)
          OR EXISTS (SELECT 1 FROM xdqhost.tabauth t WHERE t.relschema = s AND t.relname = n
                       AND t.authority = 'CONTROL' AND t.grantee = xdqhost.host_name(session_user));
  FOREACH p IN ARRAY privs LOOP
    IF NOT (control
            OR (p IN ('SELECT', 'INSERT', 'UPDATE', 'DELETE', 'REFERENCES')
                AND has_table_privilege(session_user, rel, p || ' WITH GRANT OPTION'))) THEN
      RAISE EXCEPTION 'user % may not grant or revoke % on %.%', xdqhost.host_name(session_user), p,
        xdqhost.host_name(s), xdqhost.host_name(n) USING ERRCODE = '42501';
    END IF;
  END LOOP;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.revoke_tabauth(s name, n name, who varchar, auth varchar)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT xdqhost.owns_relation(s, n) THEN
    RAISE EXCEPTION 'not the owner of %.%', s, n USING ERRCODE = '42501';
  END IF;
  DELETE FROM xdqhost.tabauth t WHERE t.relschema = s AND t.relname = n AND t.grantee = who
                                  AND t.authority = upper(auth);
END $$;

-- REVOKE ... ON DATABASE: the same right as granting. REVOKE DBADM also
-- takes what DBADM brought (this host does not tell it from the same
-- authorities granted on their own).
CREATE OR REPLACE FUNCTION xdqhost.revoke_dbauth(authority varchar, grantee varchar)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  a varchar := upper(authority);
BEGIN
  PERFORM xdqhost.check_dbauth_right('revoke', authority);
  DELETE FROM xdqhost.dbauth d
   WHERE d.grantee = revoke_dbauth.grantee
     AND (d.authority = a OR (a = 'DBADM' AND d.authority IN ('DATAACCESS', 'ACCESSCTRL')));
END $$;

-- Routine declarations. The declared routine is a C function of the adapter
-- module; this row tells the adapter what the host declared. Each parameter
-- row: rowtype, ordinal, name, type schema and name, length, scale, code
-- page, locator.
CREATE OR REPLACE FUNCTION xdqhost.register_routine(r regprocedure, rs name, spec varchar, kind char,
                                                    lib varchar, entry varchar, style varchar, scratchpad integer,
                                                    finalcall boolean, dbinfo boolean, fenced char, threadsafe char,
                                                    parms text[])
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  p text[];
  name varchar := coalesce(spec, 'SQL' || r::oid);
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE oid = r AND pg_has_role(session_user, proowner, 'USAGE')) THEN
    RAISE EXCEPTION 'not the owner of routine %', r USING ERRCODE = '42501';
  END IF;
  -- The host tells routines apart by schema, name and number of parameters
  -- (PostgreSQL by their types): that signature is tested first.
  IF EXISTS (SELECT 1 FROM xdqhost.routines x JOIN pg_catalog.pg_proc p ON p.oid = x.routine, pg_catalog.pg_proc q
              WHERE q.oid = r AND x.routine <> r AND p.pronamespace = q.pronamespace AND p.proname = q.proname
                AND (x.kind = 'P') = (register_routine.kind = 'P')
                AND (SELECT count(*) FROM xdqhost.routine_parms m
                      WHERE m.routine = x.routine AND m.rowtype IN ('P', 'O', 'B'))
                    = (SELECT count(*) FROM generate_subscripts(parms, 1) i WHERE parms[i][1] IN ('P', 'O', 'B'))) THEN
    RAISE EXCEPTION '[sqlcode=-454] a routine %.% with the same number of parameters is already declared',
      xdqhost.host_name(rs), xdqhost.host_name((SELECT proname FROM pg_catalog.pg_proc WHERE oid = r))
      USING ERRCODE = '42723';
  END IF;
  IF EXISTS (SELECT 1 FROM xdqhost.routines x WHERE x.routineschema = rs AND x.specificname = name)
     OR EXISTS (SELECT 1 FROM xdqhost.visible_routines v WHERE v.nspname = rs AND v.specificname = name
                                                        AND v.oid <> r) THEN
    RAISE EXCEPTION '[sqlcode=-601] specific name %.% is already in use', xdqhost.host_name(rs), name
      USING ERRCODE = '42710';
  END IF;
  -- The client declares the routine as a placeholder (PostgreSQL would load
  -- a C function's library at once); it becomes a C function of the adapter
  -- module here, which is loaded at the first call.
  UPDATE pg_catalog.pg_proc
     SET prolang = (SELECT l.oid FROM pg_catalog.pg_language l WHERE l.lanname = 'c'), probin = 'xdqadapter',
         prosrc = CASE kind WHEN 'S' THEN 'xdq_scalar_sql' WHEN 'T' THEN 'xdq_table_sql' ELSE 'xdq_proc_general' END
   WHERE oid = r AND prolang = (SELECT l.oid FROM pg_catalog.pg_language l WHERE l.lanname = 'internal')
     AND prosrc = 'boolin';
  IF NOT FOUND THEN
    RAISE EXCEPTION 'routine % is not an external routine declaration', r USING ERRCODE = '42501';
  END IF;
  INSERT INTO xdqhost.routines (routine, specificname, fenced, threadsafe, routineschema, kind, library, entry, style,
                                scratchpad, finalcall, dbinfo)
    VALUES (r, name, fenced, threadsafe, rs, kind, lib, entry, style, scratchpad, finalcall, dbinfo);
  IF parms IS NOT NULL AND cardinality(parms) > 0 THEN
    FOREACH p SLICE 1 IN ARRAY parms LOOP
      INSERT INTO xdqhost.routine_parms
        VALUES (r, p[1], p[2]::smallint, nullif(p[3], ''), p[4], p[5], p[6]::integer, p[7]::smallint,
                p[8]::smallint, p[9]::boolean);
    END LOOP;
  END IF;
END $$;

-- The routine of a specific name (FUNCTION or PROCEDURE), 42704 when none.
CREATE OR REPLACE FUNCTION xdqhost.specific_routine(kind text, s name, spec varchar) RETURNS oid
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r oid;
BEGIN
  SELECT v.oid INTO r FROM xdqhost.visible_routines v
   WHERE v.nspname = s AND v.specificname = spec
     AND (CASE WHEN kind = 'PROCEDURE' THEN v.prokind = 'p' ELSE v.prokind IN ('f', 'a') END);
  IF r IS NULL THEN
    RAISE EXCEPTION '%.% is an undefined specific %', xdqhost.host_name(s), spec, lower(kind)
      USING ERRCODE = '42704';
  END IF;
  RETURN r;
END $$;

-- DROP SPECIFIC: runs as the caller, so PostgreSQL checks the ownership and
-- refuses a routine that views or other routines depend on (42893).
CREATE OR REPLACE FUNCTION xdqhost.drop_specific(kind text, s name, spec varchar)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  EXECUTE format('DROP %s %s', CASE WHEN kind = 'PROCEDURE' THEN 'PROCEDURE' ELSE 'FUNCTION' END,
                 xdqhost.specific_routine(kind, s, spec)::regprocedure);
END $$;

-- ALTER SPECIFIC ... [NOT] FENCED [NOT] THREADSAFE: null leaves a setting.
CREATE OR REPLACE FUNCTION xdqhost.alter_specific(kind text, s name, spec varchar, fenced char, threadsafe char)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r oid := xdqhost.specific_routine(kind, s, spec);
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE oid = r AND pg_has_role(session_user, proowner, 'USAGE')) THEN
    RAISE EXCEPTION 'not the owner of %.%', xdqhost.host_name(s), spec USING ERRCODE = '42501';
  END IF;
  INSERT INTO xdqhost.routines (routine, specificname, routineschema, fenced, threadsafe)
    VALUES (r, spec, s, coalesce(fenced, 'Y'), coalesce(threadsafe, 'N'))
    ON CONFLICT (routine) DO UPDATE
      SET fenced = coalesce(alter_specific.fenced, routines.fenced),
          threadsafe = coalesce(alter_specific.threadsafe, routines.threadsafe);
END $$;

-- GRANT/REVOKE EXECUTE ON SPECIFIC: grantees are role names or PUBLIC. The
-- caller must hold EXECUTE with the grant option (PostgreSQL would only warn).
CREATE OR REPLACE FUNCTION xdqhost.grant_specific(is_grant boolean, kind text, s name, spec varchar,
                                                  grantees text[], withgrant boolean)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r oid := xdqhost.specific_routine(kind, s, spec);
  who text;
  list text := '';
BEGIN
  IF NOT has_function_privilege(session_user, r, 'EXECUTE WITH GRANT OPTION') THEN
    RAISE EXCEPTION 'user % may not grant or revoke EXECUTE on %.%', xdqhost.host_name(session_user),
      xdqhost.host_name(s), spec USING ERRCODE = '42501';
  END IF;
  FOREACH who IN ARRAY grantees LOOP
    list := list || CASE WHEN list = '' THEN '' ELSE ', ' END
                 || CASE WHEN who = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(who) END;
  END LOOP;
  IF is_grant THEN
    EXECUTE format('GRANT EXECUTE ON %s %s TO %s%s', CASE WHEN kind = 'PROCEDURE' THEN 'PROCEDURE' ELSE 'FUNCTION' END,
                   r::regprocedure, list, CASE WHEN withgrant THEN ' WITH GRANT OPTION' ELSE '' END);
  ELSE
    EXECUTE format('REVOKE EXECUTE ON %s %s FROM %s', CASE WHEN kind = 'PROCEDURE' THEN 'PROCEDURE' ELSE 'FUNCTION' END,
                   r::regprocedure, list);
  END IF;
END $$;

-- The declared host type of a result column, found by its base table and
-- column (what the driver reports): the source type of a distinct type and
-- the distinct type's name; null type name when nothing was declared.
CREATE OR REPLACE FUNCTION xdqhost.described_type(s name, n name, c name, OUT typename varchar, OUT length integer,
                                                  OUT scale smallint, OUT codepage smallint,
                                                  OUT distinct_name varchar)
  LANGUAGE sql STABLE SET search_path = pg_catalog, xdqhost AS $$
  SELECT coalesce(dt.sourcename, ct.typename, CASE WHEN ty.typtype = 'd' THEN xdqhost.type_name(ty.typbasetype) END),
         coalesce(ct.length, dt.length, xdqhost.type_length(a.atttypid, a.atttypmod)),
         coalesce(ct.scale, dt.scale, xdqhost.type_scale(a.atttypid, a.atttypmod)),
         coalesce(ct.codepage, dt.codepage, xdqhost.type_codepage(a.atttypid)),
         CASE WHEN ty.typtype = 'd' THEN xdqhost.host_name(ty.typname) END
    FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class r ON r.oid = a.attrelid
    JOIN pg_catalog.pg_namespace ns ON ns.oid = r.relnamespace
    JOIN pg_catalog.pg_type ty ON ty.oid = a.atttypid JOIN pg_catalog.pg_namespace tn ON tn.oid = ty.typnamespace
    LEFT JOIN xdqhost.coltypes ct ON ct.relschema = ns.nspname AND ct.relname = r.relname AND ct.attname = a.attname
    LEFT JOIN xdqhost.distinct_types dt ON ty.typtype = 'd' AND dt.typschema = tn.nspname AND dt.typname = ty.typname
   WHERE r.relname = n AND a.attname = c AND (s = '' OR ns.nspname = s) AND NOT a.attisdropped
   ORDER BY pg_table_is_visible(r.oid) DESC LIMIT 1 $$;

-- DROP TABLE: the host keeps an alias when its target goes, so the views
-- that carry the table's aliases go first (their registry rows stay). Only
-- for the table's owner; DROP TABLE itself reports a missing right.
CREATE OR REPLACE FUNCTION xdqhost.drop_alias_views(s name, n name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  a record;
BEGIN
  IF NOT xdqhost.owns_relation(s, n) THEN
    RETURN;
  END IF;
  FOR a IN SELECT x.relschema, x.relname FROM xdqhost.aliases x WHERE x.baseschema = s AND x.basename = n LOOP
    EXECUTE format('DROP VIEW IF EXISTS %I.%I', a.relschema, a.relname);
  END LOOP;
END $$;

-- ALTER COLUMN ... SET DATA TYPE under views. The host revalidates the views
-- over a column whose type changes; PostgreSQL refuses the change while a
-- view uses the column. So the views over the changed columns, and the views
-- over those, are dropped around the change and made again from their saved
-- definitions (names qualified, as pg_get_viewdef writes them under this
-- search path), options, owner, privileges and registry rows, all in the
-- caller's unit of work: a failure anywhere undoes the whole statement. It
-- runs as the caller, whose rights PostgreSQL checks at every step.
CREATE TABLE IF NOT EXISTS xdqhost.view_stash (
  xact      xid8 NOT NULL,
  relschema name NOT NULL,
  relname   name NOT NULL,
  saved     jsonb NOT NULL,
  PRIMARY KEY (xact, relschema, relname)
);
REVOKE ALL ON xdqhost.view_stash FROM PUBLIC;

-- The registry rows of a view the caller owns, kept for this transaction
-- while the view is dropped and made again; nobody else writes them back.
CREATE OR REPLACE FUNCTION xdqhost.stash_view_registry(s name, n name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT xdqhost.owns_relation(s, n) THEN
    RETURN;
  END IF;
  INSERT INTO xdqhost.view_stash VALUES (pg_current_xact_id(), s, n, jsonb_build_object(
      'tables', (SELECT coalesce(jsonb_agg(to_jsonb(x)), '[]') FROM xdqhost.tables x
                  WHERE x.relschema = s AND x.relname = n),
      'tabauth', (SELECT coalesce(jsonb_agg(to_jsonb(x)), '[]') FROM xdqhost.tabauth x
                   WHERE x.relschema = s AND x.relname = n),
      'coltypes', (SELECT coalesce(jsonb_agg(to_jsonb(x)), '[]') FROM xdqhost.coltypes x
                    WHERE x.relschema = s AND x.relname = n)))
    ON CONFLICT (xact, relschema, relname) DO UPDATE SET saved = excluded.saved;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.restore_view_registry(s name, n name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  kept jsonb;
BEGIN
  DELETE FROM xdqhost.view_stash x WHERE x.xact = pg_current_xact_id() AND x.relschema = s AND x.relname = n
    RETURNING x.saved INTO kept;
  IF kept IS NULL OR NOT xdqhost.owns_relation(s, n) THEN
    RETURN;
  END IF;
  INSERT INTO xdqhost.tables SELECT * FROM jsonb_populate_recordset(NULL::xdqhost.tables, kept->'tables');
  INSERT INTO xdqhost.tabauth SELECT * FROM jsonb_populate_recordset(NULL::xdqhost.tabauth, kept->'tabauth');
  INSERT INTO xdqhost.coltypes SELECT * FROM jsonb_populate_recordset(NULL::xdqhost.coltypes, kept->'coltypes');
END $$;

-- The views over the columns cols of s.n, dropped with what makes them
-- again (drop_views_over), and made again after the change
-- (make_views_again). The change itself runs between the two in the
-- caller's block, under the caller's search path, as every ALTER TABLE does.
DROP FUNCTION IF EXISTS xdqhost.alter_under_views(name, name, name[], text);
CREATE OR REPLACE FUNCTION xdqhost.drop_views_over(s name, n name, cols name[])
  RETURNS jsonb LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  rel oid := xdqhost.relation_oid(s, n);
  saved jsonb;
  v jsonb;
BEGIN
  -- Every view in the order it can be made again: after all it stands on.
  WITH RECURSIVE dep(view, depth) AS (
    SELECT DISTINCT r.ev_class, 1
      FROM pg_catalog.pg_depend d JOIN pg_catalog.pg_rewrite r ON r.oid = d.objid
      JOIN pg_catalog.pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid
     WHERE d.classid = 'pg_catalog.pg_rewrite'::regclass AND d.refclassid = 'pg_catalog.pg_class'::regclass
       AND d.refobjid = rel AND a.attname = ANY (cols) AND r.ev_class <> rel
    UNION
    SELECT r.ev_class, dep.depth + 1
      FROM dep JOIN pg_catalog.pg_depend d ON d.refobjid = dep.view AND d.refclassid = 'pg_catalog.pg_class'::regclass
      JOIN pg_catalog.pg_rewrite r ON r.oid = d.objid
     WHERE d.classid = 'pg_catalog.pg_rewrite'::regclass AND r.ev_class <> dep.view)
  SELECT coalesce(jsonb_agg(jsonb_build_object(
           'schema', ns.nspname, 'name', c.relname, 'definition', pg_get_viewdef(c.oid),
           'options', c.reloptions, 'owner', pg_get_userbyid(c.relowner), 'oid', c.oid)
           ORDER BY o.depth, c.oid), '[]')
    INTO saved
    FROM (SELECT dep.view, max(dep.depth) AS depth FROM dep GROUP BY dep.view) o
    JOIN pg_catalog.pg_class c ON c.oid = o.view JOIN pg_catalog.pg_namespace ns ON ns.oid = c.relnamespace
   WHERE c.relkind = 'v';
  -- The privileges, read before their views go.
  saved := (SELECT coalesce(jsonb_agg(e || jsonb_build_object('grants', (
              SELECT coalesce(jsonb_agg(jsonb_build_object(
                       'grantee', CASE WHEN x.grantee = 0 THEN 'PUBLIC' ELSE quote_ident(pg_get_userbyid(x.grantee)) END,
                       'privilege', x.privilege_type, 'grantable', x.is_grantable)), '[]')
                FROM pg_catalog.pg_class c, aclexplode(c.relacl) x
               WHERE c.oid = (e->>'oid')::oid AND x.grantee <> c.relowner))
              ORDER BY i), '[]')
              FROM jsonb_array_elements(saved) WITH ORDINALITY AS t(e, i));
  FOR v IN SELECT e FROM jsonb_array_elements(saved) WITH ORDINALITY AS t(e, i) ORDER BY i DESC LOOP
    PERFORM xdqhost.stash_view_registry(v->>'schema', v->>'name');
    EXECUTE format('DROP VIEW %I.%I', v->>'schema', v->>'name');
  END LOOP;
  RETURN saved;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.make_views_again(saved jsonb)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v jsonb;
  g record;
BEGIN
  FOR v IN SELECT e FROM jsonb_array_elements(saved) WITH ORDINALITY AS t(e, i) ORDER BY i LOOP
    EXECUTE format('CREATE VIEW %I.%I%s AS %s', v->>'schema', v->>'name',
                   CASE WHEN jsonb_typeof(v->'options') = 'array'
                        THEN ' WITH (' || array_to_string(ARRAY(SELECT jsonb_array_elements_text(v->'options')), ', ') || ')'
                        ELSE '' END,
                   v->>'definition');
    IF v->>'owner' <> current_user THEN
      EXECUTE format('ALTER VIEW %I.%I OWNER TO %I', v->>'schema', v->>'name', v->>'owner');
    END IF;
    FOR g IN SELECT * FROM jsonb_to_recordset(v->'grants') AS x(grantee text, privilege text, grantable boolean) LOOP
      EXECUTE format('GRANT %s ON %I.%I TO %s%s', g.privilege, v->>'schema', v->>'name', g.grantee,
                     CASE WHEN g.grantable THEN ' WITH GRANT OPTION' ELSE '' END);
    END LOOP;
    PERFORM xdqhost.restore_view_registry(v->>'schema', v->>'name');
  END LOOP;
END $$;
