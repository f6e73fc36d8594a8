-- Materialized query tables and their staging tables, as far as the product
-- uses them: the MQT is an empty table registered as kind S over its base
-- table; its staging table holds the MQT's columns, GLOBALTRANSTIME (UTC)
-- and OPERATIONTYPE (1 insert, -1 delete) and is filled by a row trigger on
-- the base table, which SET INTEGRITY enables. No refresh, no query rewrite,
-- no integrity checking.

CREATE OR REPLACE FUNCTION xdqhost.register_mqt(s name, n name, bs name, bn name, ts varchar)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM xdqhost.register_table(s, n, ts, NULL);
  UPDATE xdqhost.tables SET kind = 'S', base_schema = bs, base_name = bn, pending = true
   WHERE relschema = s AND relname = n;
END $$;

CREATE OR REPLACE FUNCTION xdqhost.register_staging(s name, n name, ms name, m name, ts varchar, trig name)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM xdqhost.register_table(s, n, ts, NULL);
  UPDATE xdqhost.tables SET base_schema = ms, base_name = m, pending = true, propagation = trig
   WHERE relschema = s AND relname = n;
END $$;

-- CREATE TABLE a FOR m PROPAGATE IMMEDIATE. Runs as the caller, who needs
-- the rights on the base table that its trigger takes.
CREATE OR REPLACE FUNCTION xdqhost.create_staging(s name, n name, ms name, m name, ts varchar)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  mqt record;
  names name[];
  cols text[];
  trig name;
  body text;
BEGIN
  SELECT * INTO mqt FROM xdqhost.tables t WHERE t.relschema = ms AND t.relname = m AND t.kind = 'S';
  IF NOT FOUND THEN
    RAISE EXCEPTION '%.% is not a materialized query table', xdqhost.host_name(ms), xdqhost.host_name(m)
      USING ERRCODE = '42704';
  END IF;
  SELECT array_agg(a.attname ORDER BY a.attnum) INTO names
    FROM pg_catalog.pg_attribute a
   WHERE a.attrelid = xdqhost.relation_oid(ms, m) AND a.attnum > 0 AND NOT a.attisdropped;
  cols := ARRAY(SELECT quote_ident(c) FROM unnest(names) c);
  EXECUTE format('CREATE TABLE %I.%I (LIKE %I.%I)', s, n, ms, m);
  EXECUTE format('ALTER TABLE %I.%I ADD COLUMN globaltranstime timestamp NOT NULL, '
                 'ADD COLUMN operationtype integer NOT NULL', s, n);
  trig := 'xdqstage_' || xdqhost.relation_oid(s, n);
  -- insert 1, delete -1, a key change -1 then 1, any other update nothing
  body := format('IF TG_OP IN (''DELETE'', ''UPDATE'') AND (TG_OP = ''DELETE'' OR (%s) IS DISTINCT FROM (%s)) THEN '
                 'INSERT INTO %I.%I (%s, globaltranstime, operationtype) VALUES (%s, statement_timestamp() AT TIME '
                 'ZONE ''UTC'', -1); END IF; '
                 'IF TG_OP IN (''INSERT'', ''UPDATE'') AND (TG_OP = ''INSERT'' OR (%s) IS DISTINCT FROM (%s)) THEN '
                 'INSERT INTO %I.%I (%s, globaltranstime, operationtype) VALUES (%s, statement_timestamp() AT TIME '
                 'ZONE ''UTC'', 1); END IF; '
                 'RETURN NULL;',
                 'NEW.' || array_to_string(cols, ', NEW.'), 'OLD.' || array_to_string(cols, ', OLD.'),
                 s, n, array_to_string(cols, ', '), 'OLD.' || array_to_string(cols, ', OLD.'),
                 'NEW.' || array_to_string(cols, ', NEW.'), 'OLD.' || array_to_string(cols, ', OLD.'),
                 s, n, array_to_string(cols, ', '), 'NEW.' || array_to_string(cols, ', NEW.'));
  PERFORM xdqhost.make_trigger_function(s, trig, xdqhost.relation_oid(mqt.base_schema, mqt.base_name)::regclass,
                                        names, body);
  EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR DELETE OR UPDATE ON %I.%I FOR EACH ROW EXECUTE FUNCTION %I.%I()',
                 trig, mqt.base_schema, mqt.base_name, s, trig);
  EXECUTE format('ALTER TABLE %I.%I DISABLE TRIGGER %I', mqt.base_schema, mqt.base_name, trig);
  PERFORM xdqhost.register_staging(s, n, ms, m, ts, trig);
END $$;

CREATE OR REPLACE FUNCTION xdqhost.mark_integrity(s name, n name, is_pending boolean)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF NOT xdqhost.owns_relation(s, n) THEN
    RAISE EXCEPTION 'not the owner of %.%', xdqhost.host_name(s), xdqhost.host_name(n) USING ERRCODE = '42501';
  END IF;
  UPDATE xdqhost.tables SET pending = is_pending WHERE relschema = s AND relname = n;
END $$;

-- SET INTEGRITY FOR t ... IMMEDIATE CHECKED/UNCHECKED (or OFF): the state,
-- and for a staging table whether the base table's changes reach it.
CREATE OR REPLACE FUNCTION xdqhost.set_integrity(s name, n name, immediate boolean)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  t record;
  mqt record;
BEGIN
  PERFORM xdqhost.relation_oid(s, n);
  SELECT * INTO t FROM xdqhost.tables x WHERE x.relschema = s AND x.relname = n;
  IF NOT FOUND THEN
    RETURN;  -- a table without materialized data: nothing is pending
  END IF;
  PERFORM xdqhost.mark_integrity(s, n, NOT immediate);
  IF t.propagation IS NOT NULL THEN
    SELECT * INTO mqt FROM xdqhost.tables x WHERE x.relschema = t.base_schema AND x.relname = t.base_name;
    EXECUTE format('ALTER TABLE %I.%I %s TRIGGER %I', mqt.base_schema, mqt.base_name,
                   CASE WHEN immediate THEN 'ENABLE' ELSE 'DISABLE' END, t.propagation);
  END IF;
END $$;
