-- Triggers, partitions of rows and the key packing function: what the
-- client's rewrites of CREATE/DROP TRIGGER, NODENUMBER and DBPARTITIONNUM
-- and the product's SYSTARQ.PACK_TEXT_KEY call.

-- A host trigger is a function schema.name() plus a PostgreSQL trigger that
-- calls it; the function's qualified name makes the trigger's name unique.
CREATE OR REPLACE FUNCTION xdqhost.trigger_function(s name, n name) RETURNS oid
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  SELECT p.oid FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace ns ON ns.oid = p.pronamespace
   WHERE ns.nspname = s AND p.proname = n AND p.pronargs = 0 AND p.prorettype = 'trigger'::regtype $$;

CREATE OR REPLACE FUNCTION xdqhost.check_trigger_name(s name, n name)
  RETURNS void LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF xdqhost.trigger_function(s, n) IS NOT NULL THEN
    RAISE EXCEPTION '[sqlcode=-601] trigger %.% already exists', xdqhost.host_name(s), xdqhost.host_name(n)
      USING ERRCODE = '42710';
  END IF;
END $$;

-- A host trigger runs its body with its creator's rights (the function is
-- SECURITY DEFINER), as the host runs a trigger; nobody else gains them
-- through it:
-- - it runs for its own table only (TG_RELID, or a partition of it), checked
--   before anything else;
-- - the columns its body reads of the row are of a type of the catalog or a
--   distinct type over one (a domain's value reads as its source type's), and
--   they must still have the types they had when it was made: so no cast,
--   operator or check that the table's owner could define converts or
--   compares them with the creator's rights;
-- - its creator alone may execute it (a trigger calls it without the right,
--   so nobody else can attach it to a table);
-- - it goes with its table (an automatic dependency);
-- - names resolve in pg_catalog first, then in the creator's own schema when
--   the creator owns it (the host's schema of unqualified names), the
--   temporary schema last.
-- body is the plpgsql statements that end with the trigger's RETURN.

-- FirstNormalObjectId: oids below it are the catalog's own objects.
CREATE OR REPLACE FUNCTION xdqhost.catalog_based_type(t oid) RETURNS boolean
  LANGUAGE sql STABLE SET search_path = pg_catalog, pg_temp AS $$
  WITH RECURSIVE source(oid, depth) AS (
    SELECT t, 0
    UNION ALL
    SELECT ty.typbasetype, s.depth + 1 FROM source s JOIN pg_catalog.pg_type ty ON ty.oid = s.oid
     WHERE ty.typtype = 'd' AND s.depth < 32)
  SELECT (SELECT s.oid FROM source s ORDER BY s.depth DESC LIMIT 1) < 16384 $$;

-- The function goes with its table: PostgreSQL's automatic dependency, as
-- a trigger has on its table. Only the function's owner may bind it, to a
-- table it may make triggers on.
CREATE OR REPLACE FUNCTION xdqhost.bind_trigger_function(f regprocedure, rel regclass)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p
                  WHERE p.oid = f AND p.prorettype = 'pg_catalog.trigger'::pg_catalog.regtype
                    AND pg_has_role(session_user, p.proowner, 'USAGE'))
     OR NOT has_table_privilege(session_user, rel, 'TRIGGER') THEN
    RAISE EXCEPTION 'user % may not bind % to %', xdqhost.host_name(session_user), f, rel USING ERRCODE = '42501';
  END IF;
  INSERT INTO pg_catalog.pg_depend (classid, objid, objsubid, refclassid, refobjid, refobjsubid, deptype)
    VALUES ('pg_catalog.pg_proc'::regclass, f, 0, 'pg_catalog.pg_class'::regclass, rel, 0, 'a');
END $$;

CREATE OR REPLACE FUNCTION xdqhost.make_trigger_function(s name, n name, rel regclass, reads name[], body text)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c name;
  ty oid;
  typed text := '';
  path text := 'pg_catalog';
  f regprocedure;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_class r WHERE r.oid = rel AND r.relkind IN ('r', 'p')) THEN
    RAISE EXCEPTION '% is not a table', rel USING ERRCODE = '42809';
  END IF;
  FOREACH c IN ARRAY coalesce(reads, '{}') LOOP
    SELECT a.atttypid INTO ty FROM pg_catalog.pg_attribute a
     WHERE a.attrelid = rel AND a.attname = c AND a.attnum > 0 AND NOT a.attisdropped;
    IF NOT FOUND THEN
      RAISE EXCEPTION 'column % is not in %', xdqhost.host_name(c), rel USING ERRCODE = '42703';
    END IF;
    IF NOT xdqhost.catalog_based_type(ty) THEN
      RAISE EXCEPTION 'a trigger reads column % of %, whose type % is neither a type of the catalog nor a distinct '
                      'type over one',
        xdqhost.host_name(c), rel, ty::regtype USING ERRCODE = '0A000';
    END IF;
    typed := typed || format(' OR pg_catalog.pg_typeof(NEW.%I)::pg_catalog.oid OPERATOR(pg_catalog.<>) %s', c, ty);
  END LOOP;
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_namespace ns
              WHERE ns.nspname = current_user AND ns.nspowner = (SELECT r.oid FROM pg_catalog.pg_roles r
                                                                 WHERE r.rolname = current_user)) THEN
    path := path || ', ' || quote_ident(current_user);
  END IF;
  EXECUTE format(
    'CREATE FUNCTION %I.%I() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = %s, pg_temp AS %L',
    s, n, path,
    format('BEGIN IF TG_RELID OPERATOR(pg_catalog.<>) %1$s THEN IF NOT EXISTS (SELECT FROM '
           'pg_catalog.pg_partition_ancestors(TG_RELID::pg_catalog.regclass) a WHERE a.relid OPERATOR(pg_catalog.=) '
           '%1$s) THEN RAISE EXCEPTION USING ERRCODE = ''42501'', MESSAGE = %2$L; END IF; END IF; '
           'IF false%3$s THEN RAISE EXCEPTION USING ERRCODE = ''42804'', MESSAGE = %4$L; END IF; %5$s END',
           rel::oid, format('trigger function %I.%I runs for table %s only', s, n, rel), typed,
           format('a column that trigger function %I.%I reads changed its type', s, n), body));
  f := format('%I.%I()', s, n)::regprocedure;
  EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f);
  PERFORM xdqhost.bind_trigger_function(f, rel);
END $$;

-- The functions of host triggers, staging tables and the capture made
-- before they were bound to their table (by their search path and names):
-- nobody but their owners may attach them to another table.
DO $$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace ns ON ns.oid = p.pronamespace
            WHERE p.prosecdef AND p.prorettype = 'pg_catalog.trigger'::pg_catalog.regtype
              AND ns.nspname NOT IN ('pg_catalog', 'information_schema')
              AND (p.proconfig @> ARRAY['search_path="$user", xdqcompat, pg_catalog, pg_temp']
                   OR p.proname LIKE 'xdqstage\_%' OR p.proname LIKE 'xdqcapture\_%')
              AND EXISTS (SELECT 1
                            FROM pg_catalog.aclexplode(coalesce(p.proacl, pg_catalog.acldefault('f', p.proowner))) a
                           WHERE a.grantee = 0) LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.oid::regprocedure);
  END LOOP;
END $$;

-- DROP TRIGGER: runs as the caller, so PostgreSQL checks the rights.
CREATE OR REPLACE FUNCTION xdqhost.drop_trigger(s name, n name)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  f oid := xdqhost.trigger_function(s, n);
  t record;
BEGIN
  IF f IS NULL THEN
    RAISE EXCEPTION '%.% is an undefined trigger', xdqhost.host_name(s), xdqhost.host_name(n) USING ERRCODE = '42704';
  END IF;
  FOR t IN SELECT tg.tgname, tg.tgrelid FROM pg_catalog.pg_trigger tg WHERE tg.tgfoid = f LOOP
    EXECUTE format('DROP TRIGGER %I ON %s', t.tgname, t.tgrelid::regclass);
  END LOOP;
  -- The drop of the last trigger may have taken the function already.
  IF EXISTS (SELECT 1 FROM pg_catalog.pg_proc WHERE oid = f) THEN
    EXECUTE format('DROP FUNCTION %s', f::regprocedure);
  END IF;
END $$;

-- The partition of a row. Without the adapter module only a
-- single-partition instance knows it; the module's version hashes the
-- table's distribution key over the partition list (below).
CREATE OR REPLACE FUNCTION xdqhost.row_partition(r anyelement) RETURNS integer
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n integer;
  first integer;
BEGIN
  SELECT count(*), min(nodenum) INTO n, first FROM xdqhost.nodes;
  IF n <> 1 THEN
    RAISE EXCEPTION 'the partition of a row is known on a single-partition instance only' USING ERRCODE = '0A000';
  END IF;
  RETURN first;
END $$;

-- The routine warning of the row just computed, the hidden last column of
-- a cursor that calls external routines; without the adapter module no
-- routine can warn.
CREATE OR REPLACE FUNCTION xdqhost.row_warning() RETURNS text
  LANGUAGE sql VOLATILE PARALLEL RESTRICTED AS 'SELECT NULL::text';
GRANT EXECUTE ON FUNCTION xdqhost.row_warning() TO PUBLIC;

-- SYSTARQ.PACK_TEXT_KEY(k1, ...): the key columns of a row as one binary key
-- (the adapter module, in the installation's lib folder).
-- The installer says whether the module is there (psql -v adapter=1).
\if :{?adapter}
CREATE OR REPLACE FUNCTION systarq.pack_text_key(VARIADIC "any") RETURNS bytea
  LANGUAGE C IMMUTABLE PARALLEL SAFE AS 'xdqadapter', 'xdq_pack_text_key';
GRANT EXECUTE ON FUNCTION systarq.pack_text_key("any") TO PUBLIC;
CREATE OR REPLACE FUNCTION xdqhost.row_partition(r anyelement) RETURNS integer
  LANGUAGE C STABLE AS 'xdqadapter', 'xdq_row_partition';
CREATE OR REPLACE FUNCTION xdqhost.row_warning() RETURNS text
  LANGUAGE C VOLATILE PARALLEL RESTRICTED AS 'xdqadapter', 'xdq_row_warning';
\endif
