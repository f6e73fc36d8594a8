-- The search functions' binding: the text indexes the host knows by name,
-- and the property string it hands to the search functions for one of them.
-- Only the instance owner registers and unregisters indexes (the index files
-- are the instance's); everyone may ask for the properties.

-- The instance directory, which the properties carry (installer: -v path=DIR).
ALTER TABLE xdqhost.instance ADD COLUMN IF NOT EXISTS path text NOT NULL DEFAULT '';

CREATE TABLE IF NOT EXISTS xdqhost.text_indexes (
  name        varchar(19) PRIMARY KEY,      -- as the search functions name it
  dbname      varchar(8) NOT NULL,          -- the database alias
  index_dir   text NOT NULL,                -- without the partition suffix
  work_dir    text NOT NULL,
  key_length  integer NOT NULL CHECK (key_length BETWEEN 1 AND 4096),
  create_time timestamp NOT NULL DEFAULT statement_timestamp()
);
REVOKE ALL ON xdqhost.text_indexes FROM PUBLIC;
GRANT SELECT ON xdqhost.text_indexes TO PUBLIC;

CREATE OR REPLACE FUNCTION xdqhost.check_instance_owner(verb text) RETURNS void
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM xdqhost.instance WHERE owner = xdqhost.host_name(session_user)) THEN
    RAISE EXCEPTION 'user % is not the instance owner and may not % a text index',
      xdqhost.host_name(session_user), verb USING ERRCODE = '42501';
  END IF;
END $$;
REVOKE ALL ON FUNCTION xdqhost.check_instance_owner(text) FROM PUBLIC;

-- A directory of an index: absolute, without "." or ".." components or
-- control characters, and short enough for the search functions' 256-byte
-- buffers with the partition suffix "/NODEnnnn".
CREATE OR REPLACE FUNCTION xdqhost.check_text_index_dir(what text, dir text) RETURNS void
  LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF dir IS NULL OR left(dir, 1) <> '/' THEN
    RAISE EXCEPTION 'the % directory must be an absolute path', what USING ERRCODE = '22023';
  END IF;
  IF dir ~ '[[:cntrl:]]' OR EXISTS (SELECT 1 FROM unnest(string_to_array(dir, '/')) c WHERE c IN ('.', '..')) THEN
    RAISE EXCEPTION 'the % directory must not hold "." or ".." components or control characters: %', what, dir
      USING ERRCODE = '22023';
  END IF;
  IF octet_length(dir) > 246 THEN
    RAISE EXCEPTION 'the % directory is longer than 246 bytes', what USING ERRCODE = '22001';
  END IF;
END $$;

CREATE OR REPLACE PROCEDURE xdqhost.register_text_index(index_name text, index_dir text, work_dir text,
                                                        key_length integer)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM xdqhost.check_instance_owner('register');
  IF index_name IS NULL OR octet_length(index_name) NOT BETWEEN 1 AND 19 OR index_name ~ '[[:cntrl:]]' THEN
    RAISE EXCEPTION 'a text index name has 1 to 19 bytes and no control characters: %', index_name
      USING ERRCODE = '22023';
  END IF;
  PERFORM xdqhost.check_text_index_dir('index', index_dir);
  PERFORM xdqhost.check_text_index_dir('work', work_dir);
  IF key_length IS NULL OR key_length NOT BETWEEN 1 AND 4096 THEN
    RAISE EXCEPTION 'the key length of a text index is 1 to 4096 bytes, not %', key_length USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM xdqhost.text_indexes WHERE name = index_name) THEN
    RAISE EXCEPTION 'text index % is already registered', index_name USING ERRCODE = '42710';
  END IF;
  INSERT INTO xdqhost.text_indexes (name, dbname, index_dir, work_dir, key_length)
    VALUES (index_name, upper(current_database()), index_dir, work_dir, key_length);
END $$;

CREATE OR REPLACE PROCEDURE xdqhost.unregister_text_index(index_name text)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM xdqhost.check_instance_owner('unregister');
  DELETE FROM xdqhost.text_indexes WHERE name = index_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'text index % is not registered', index_name USING ERRCODE = '42704';
  END IF;
END $$;

-- The property string of a registered index (numbers big-endian): version 1,
-- local flag 1, no nickname, the partition in 4 digits, the number of
-- partitions, 7 bytes not read, the key length, then the work directory, the
-- index directory, the instance path and the instance name. The module
-- caches what it reads of the three tables until a statement trigger on each
-- reports a change, so that a call per row costs what a cached lookup costs.
CREATE OR REPLACE FUNCTION xdqhost.text_props_changed() RETURNS trigger
  LANGUAGE C AS 'xdqadapter', 'xdq_text_props_changed';
REVOKE ALL ON FUNCTION xdqhost.text_props_changed() FROM PUBLIC;
DROP TRIGGER IF EXISTS text_props_changed ON xdqhost.text_indexes;
CREATE TRIGGER text_props_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON xdqhost.text_indexes
  FOR EACH STATEMENT EXECUTE FUNCTION xdqhost.text_props_changed();
DROP TRIGGER IF EXISTS text_props_changed ON xdqhost.instance;
CREATE TRIGGER text_props_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON xdqhost.instance
  FOR EACH STATEMENT EXECUTE FUNCTION xdqhost.text_props_changed();
DROP TRIGGER IF EXISTS text_props_changed ON xdqhost.nodes;
CREATE TRIGGER text_props_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON xdqhost.nodes
  FOR EACH STATEMENT EXECUTE FUNCTION xdqhost.text_props_changed();

-- It asks who may search the index (below), which may read the catalog in a
-- subtransaction: never in a parallel worker.
CREATE OR REPLACE FUNCTION xdqhost.text_props(index_name text) RETURNS bytea
  LANGUAGE C STABLE STRICT PARALLEL RESTRICTED AS 'xdqadapter', 'xdq_text_props';

-- The optimizer's cost function of a table search function (the host's
-- index extension): its external name and the positions of the index name,
-- the properties and the search argument among the function's arguments.
-- The planner asks the support function routine_rows for the rows of a
-- call, which asks the cost function (xdqadapter_support.c).
CREATE TABLE IF NOT EXISTS xdqhost.routine_costs (
  routine      oid PRIMARY KEY REFERENCES xdqhost.routines ON DELETE CASCADE,
  library      varchar(128) NOT NULL,
  entry        varchar(128) NOT NULL,
  name_arg     smallint NOT NULL,
  props_arg    smallint NOT NULL,
  argument_arg smallint NOT NULL
);
REVOKE ALL ON xdqhost.routine_costs FROM PUBLIC;
GRANT SELECT ON xdqhost.routine_costs TO PUBLIC;

CREATE OR REPLACE FUNCTION xdqhost.routine_rows(internal) RETURNS internal
  LANGUAGE C STRICT AS 'xdqadapter', 'xdq_routine_rows';

-- Binds a cost function ('library!entry') to a table function of the
-- caller's, given by schema and specific name, for the positions (from 1)
-- of its index name, properties and search argument.
CREATE OR REPLACE PROCEDURE xdqhost.set_cost_function(routine_schema text, specific text, external_name text,
                                                     name_arg integer, props_arg integer, argument_arg integer)
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r oid;
  arguments integer;
BEGIN
  SELECT x.routine, p.pronargs INTO r, arguments FROM xdqhost.routines x JOIN pg_catalog.pg_proc p ON p.oid = x.routine
   WHERE x.routineschema = xdqhost.host_name(routine_schema) AND x.specificname = specific AND x.kind = 'T';
  IF r IS NULL THEN
    RAISE EXCEPTION '%.% is no table function', routine_schema, specific USING ERRCODE = '42704';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE oid = r AND pg_has_role(session_user, proowner, 'USAGE')) THEN
    RAISE EXCEPTION 'not the owner of %.%', routine_schema, specific USING ERRCODE = '42501';
  END IF;
  IF external_name IS NULL OR external_name !~ '^[A-Za-z0-9_]{1,128}![A-Za-z0-9_]{1,128}$' THEN
    RAISE EXCEPTION 'a cost function is named library!entry: %', external_name USING ERRCODE = '42601';
  END IF;
  IF least(name_arg, props_arg, argument_arg) < 1 OR greatest(name_arg, props_arg, argument_arg) > arguments THEN
    RAISE EXCEPTION 'the argument positions of %.% run from 1 to %', routine_schema, specific, arguments
      USING ERRCODE = '22023';
  END IF;
  INSERT INTO xdqhost.routine_costs
    VALUES (r, split_part(external_name, '!', 1), split_part(external_name, '!', 2), name_arg, props_arg,
            argument_arg)
    ON CONFLICT (routine) DO UPDATE
      SET library = excluded.library, entry = excluded.entry, name_arg = excluded.name_arg,
          props_arg = excluded.props_arg, argument_arg = excluded.argument_arg;
  EXECUTE format('ALTER FUNCTION %s SUPPORT xdqhost.routine_rows', r::regprocedure);
END $$;
REVOKE ALL ON PROCEDURE xdqhost.set_cost_function(text, text, text, integer, integer, integer) FROM PUBLIC;
GRANT EXECUTE ON PROCEDURE xdqhost.set_cost_function(text, text, text, integer, integer, integer) TO PUBLIC;

-- Who may search a text index, for the search functions and the property
-- function: the verdict for the user `asker` (the server module passes the
-- current user at the call, so SET ROLE and SECURITY DEFINER functions
-- count as they count for a SELECT): 0 refused, 1 may read the index that
-- its directories and property string name, 2 may read every index (the
-- instance owner and a superuser); the user in host form; for a verdict
-- that is not 0, where the index lies: its registration ('R', which comes
-- first), its catalog row ('C', with its directories and property string)
-- or neither ('N'), and the instance of this database, which every property
-- string names; 4 for a user who may read an index of the catalog whose
-- row carries the drop mark (ACTIVEFLAG 1: a DROP INDEX of it began to
-- remove its files and did not end). A holder of DATAACCESS, and a user
-- with SELECT on the index's table (or view), may read an index of the
-- catalog; an index registered by hand has no table and answers the owner
-- only. Through a view the tables below it are read as PostgreSQL reads
-- them, with the rights of the view's owner (of the user who reads it for
-- a security_invoker view), who must hold SELECT on them. row_tables lists
-- the tables of a catalog index with row security enabled, each with the
-- user row_users names whom a SELECT would check for it; the module asks
-- PostgreSQL whether their row security applies. A refused user learns
-- nothing else. Only the module asks, as the function's owner, with the
-- latest snapshot (so a transaction of any isolation level sees the rights
-- of now) and after it took the catalog tables' locks without a wait:
-- `catalog` says whether it had them (a catalog being made or dropped
-- names no index).
DROP FUNCTION IF EXISTS xdqhost.text_index_access(text);
DROP FUNCTION IF EXISTS xdqhost.text_index_access(text, oid);
CREATE OR REPLACE FUNCTION xdqhost.text_index_access(index_name text, asker oid, catalog boolean,
    OUT verdict integer, OUT host_user text, OUT source "char", OUT index_dir text, OUT work_dir text,
    OUT props bytea, OUT instance_path text, OUT instance_name text, OUT row_tables oid[], OUT row_users oid[])
  LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  tschema text;
  tname text;
  base regclass;
  asker_name name := (SELECT r.rolname FROM pg_catalog.pg_roles r WHERE r.oid = asker);
  unreadable boolean := false;
  n bigint := 0;
  drop_mark integer;
BEGIN
  host_user := xdqhost.host_name(coalesce(asker_name, ''));
  source := 'N';
  SELECT t.index_dir, t.work_dir INTO index_dir, work_dir FROM xdqhost.text_indexes t
    WHERE t.name::text = index_name;
  IF FOUND THEN
    source := 'R';
  ELSIF catalog THEN
    BEGIN
      EXECUTE 'SELECT c.tableschema::text, c.tablename::text, i.indexdirectory::text, i.workdirectory::text,
                      c.indexproperties, c.activeflag
                 FROM xdqext.ttextcolumns c JOIN xdqext.ttextindexes i ON i.indexidentifier = c.indexidentifier
                WHERE c.indexidentifier::text OPERATOR(pg_catalog.=) $1'
        INTO tschema, tname, index_dir, work_dir, props, drop_mark USING index_name;
      GET DIAGNOSTICS n = ROW_COUNT;
    EXCEPTION WHEN undefined_table THEN
      n := 0;
    END;
    IF n > 0 THEN source := 'C'; END IF;
  END IF;
  IF source = 'C' AND tschema IS NOT NULL AND tname IS NOT NULL THEN
    base := to_regclass(format('%I.%I', xdqhost.host_name(tschema), xdqhost.host_name(tname)));
  END IF;
  verdict := 0;
  IF asker_name IS NULL THEN
    verdict := 0;
  ELSIF EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.oid = asker AND r.rolsuper)
     OR EXISTS (SELECT 1 FROM xdqhost.instance i WHERE i.owner = host_user) THEN
    verdict := 2;
  ELSIF source = 'C' THEN
    IF EXISTS (SELECT 1 FROM sysproc.auth_list_authorities_for_authid(host_user, 'U') a
                WHERE a.authority = 'DATAACCESS'
                  AND 'Y' IN (a.d_user, a.d_group, a.d_public, a.role_user, a.role_group, a.role_public)) THEN
      verdict := 1;
    ELSIF base IS NOT NULL AND has_table_privilege(asker, base, 'SELECT') THEN
      verdict := 1;
    END IF;
  END IF;
  IF verdict <> 0 AND base IS NOT NULL THEN
    -- The relations a SELECT of the base reads, each with the user it is
    -- checked for.
    WITH RECURSIVE reach(rel, checker, depth) AS (
      SELECT base::oid, asker, 0
      UNION
      SELECT d.refobjid,
             CASE WHEN EXISTS (SELECT 1 FROM unnest(v.reloptions) o
                                WHERE split_part(o, '=', 1) = 'security_invoker'
                                  AND lower(split_part(o, '=', 2)) IN ('t', 'tr', 'tru', 'true', 'y', 'ye',
                                                                       'yes', 'on', '1'))
                  THEN r.checker ELSE v.relowner END,
             r.depth + 1
        FROM reach r
        JOIN pg_catalog.pg_class v ON v.oid = r.rel AND v.relkind = 'v'
        JOIN pg_catalog.pg_rewrite w ON w.ev_class = v.oid
        JOIN pg_catalog.pg_depend d ON d.classid = 'pg_catalog.pg_rewrite'::regclass AND d.objid = w.oid
                        AND d.refclassid = 'pg_catalog.pg_class'::regclass AND d.refobjid <> v.oid
       WHERE r.depth < 16)
    SELECT array_agg(x.rel) FILTER (WHERE x.relrowsecurity),
           array_agg(x.checker) FILTER (WHERE x.relrowsecurity),
           bool_or(x.below AND NOT has_table_privilege(x.checker, x.rel, 'SELECT'))
      INTO row_tables, row_users, unreadable
      FROM (SELECT DISTINCT r.rel, r.checker, r.depth > 0 AS below, c.relrowsecurity
              FROM reach r JOIN pg_catalog.pg_class c ON c.oid = r.rel) x;
    IF unreadable AND verdict = 1 THEN verdict := 0; END IF;
  END IF;
  IF verdict <> 0 AND source = 'C' AND drop_mark = 1 THEN verdict := 4; END IF;
  IF verdict = 0 THEN
    source := 'N';
    index_dir := NULL;
    work_dir := NULL;
    props := NULL;
    row_tables := NULL;
    row_users := NULL;
  ELSE
    SELECT i.path, i.name INTO instance_path, instance_name FROM xdqhost.instance i;
  END IF;
END $$;
REVOKE ALL ON FUNCTION xdqhost.text_index_access(text, oid, boolean) FROM PUBLIC;

-- A grant or revoke of a database authority changes who may search: the
-- server processes that keep answers drop them.
DROP TRIGGER IF EXISTS text_props_changed ON xdqhost.dbauth;
CREATE TRIGGER text_props_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON xdqhost.dbauth
  FOR EACH STATEMENT EXECUTE FUNCTION xdqhost.text_props_changed();

-- The product's catalog row of an index holds what the answers above rest
-- on (its table, its property string, the drop mark): a change of
-- XDQEXT.TTEXTCOLUMNS drops them in every server process too, from the
-- table's creation on (the event trigger on new objects,
-- hostpg_authority.sql, gives the table its trigger).
CREATE OR REPLACE FUNCTION xdqhost.watch_text_catalog(t regclass) RETURNS void
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF t = to_regclass('xdqext.ttextcolumns') THEN
    EXECUTE format('DROP TRIGGER IF EXISTS text_props_changed ON %s', t);
    EXECUTE format('CREATE TRIGGER text_props_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s '
                   'FOR EACH STATEMENT EXECUTE FUNCTION xdqhost.text_props_changed()', t);
  END IF;
END $$;
REVOKE ALL ON FUNCTION xdqhost.watch_text_catalog(regclass) FROM PUBLIC;

DO $$
BEGIN
  IF to_regclass('xdqext.ttextcolumns') IS NOT NULL THEN
    PERFORM xdqhost.watch_text_catalog(to_regclass('xdqext.ttextcolumns'));
  END IF;
END $$;
