-- Triggers, partitions of rows and the key packing function: what the
-- client's rewrites of CREATE/DROP TRIGGER, NODENUMBER and DBPARTITIONNUM
-- and the product's SYSTARQ.PACK_TEXT_KEY call.

-- A host trigger is a function schema.name() plus a PostgreSQL trigger that
-- calls it; the function's qualified name makes the trigger's name unique.
CREATE OR REPLACE FUNCTION xdqhost.trigger_function(s name, n name) RETURNS oid
  LANGUAGE sql STABLE SET search_path = pg_catalog AS $$
  SELECT p.oid FROM pg_proc p JOIN pg_namespace ns ON ns.oid = p.pronamespace
   WHERE ns.nspname = s AND p.proname = n AND p.pronargs = 0 AND p.prorettype = 'trigger'::regtype $$;

CREATE OR REPLACE FUNCTION xdqhost.check_trigger_name(s name, n name)
  RETURNS void LANGUAGE plpgsql STABLE SET search_path = pg_catalog AS $$
BEGIN
  IF xdqhost.trigger_function(s, n) IS NOT NULL THEN
    RAISE EXCEPTION '[sqlcode=-601] trigger %.% already exists', xdqhost.host_name(s), xdqhost.host_name(n)
      USING ERRCODE = '42710';
  END IF;
END $$;

-- DROP TRIGGER: runs as the caller, so PostgreSQL checks the rights.
CREATE OR REPLACE FUNCTION xdqhost.drop_trigger(s name, n name)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog AS $$
DECLARE
  f oid := xdqhost.trigger_function(s, n);
  t record;
BEGIN
  IF f IS NULL THEN
    RAISE EXCEPTION '%.% is an undefined trigger', xdqhost.host_name(s), xdqhost.host_name(n) USING ERRCODE = '42704';
  END IF;
  FOR t IN SELECT tg.tgname, tg.tgrelid FROM pg_trigger tg WHERE tg.tgfoid = f LOOP
    EXECUTE format('DROP TRIGGER %I ON %s', t.tgname, t.tgrelid::regclass);
  END LOOP;
  -- The drop of the last trigger may have taken the function already.
  IF EXISTS (SELECT 1 FROM pg_proc WHERE oid = f) THEN
    EXECUTE format('DROP FUNCTION %s', f::regprocedure);
  END IF;
END $$;

-- The partition of a row. Without the adapter module only a
-- single-partition instance knows it; the module's version hashes the
-- table's distribution key over the partition list (below).
CREATE OR REPLACE FUNCTION xdqhost.row_partition(r anyelement) RETURNS integer
  LANGUAGE plpgsql STABLE SET search_path = pg_catalog AS $$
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
