-- A stand-in for the host's replication capture, for tests of the capture
-- log tables: the control tables, the registration of a source with its
-- change-data table, and a capture run. Only what the product reads and
-- writes is kept: no capture program, no reaction to signals beyond keeping
-- their rows. Names are taken in host form (upper case for ordinary names);
-- the functions run as the caller, and PUBLIC may not call them.

-- A 10-byte sequence value; byte order is number order.
CREATE OR REPLACE FUNCTION xdqhost.capture_seq10(n bigint) RETURNS bytea
  LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT decode(lpad(to_hex(n), 20, '0'), 'hex') $$;

CREATE OR REPLACE FUNCTION xdqhost.capture_create_control(cs varchar)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  s name := xdqhost.host_name(cs);
BEGIN
  PERFORM xdqhost.implicit_schema(s);
  EXECUTE format('CREATE TABLE %I.tarqsnap_register (source_owner varchar(128) NOT NULL, source_table varchar(128) '
                 'NOT NULL, source_view_qual smallint NOT NULL DEFAULT 0, phys_change_owner varchar(128), '
                 'phys_change_table varchar(128), chg_upd_to_del_ins char(1) NOT NULL DEFAULT ''Y'', ccd_condensed '
                 'char(1) NOT NULL DEFAULT ''N'', cd_new_synchpoint bytea, synchpoint bytea, '
                 'PRIMARY KEY (source_owner, source_table, source_view_qual))', s);
  EXECUTE format('CREATE TABLE %I.tarqsnap_pruncntl (apply_qual varchar(18) NOT NULL, set_name varchar(18) NOT '
                 'NULL, cntl_server varchar(18), cntl_alias varchar(8), source_owner varchar(128), source_table '
                 'varchar(128), source_view_qual smallint, target_owner varchar(128), target_table varchar(128), '
                 'target_server varchar(18) NOT NULL, target_structure smallint, map_id varchar(10), '
                 'phys_change_owner varchar(128), phys_change_table varchar(128), synchtime timestamp, synchpoint '
                 'bytea)', s);
  EXECUTE format('CREATE TABLE %I.tarqsnap_prune_set (apply_qual varchar(18) NOT NULL, set_name varchar(18) NOT '
                 'NULL, target_server varchar(18) NOT NULL, synchtime timestamp, synchpoint bytea)', s);
  EXECUTE format('CREATE TABLE %I.tarqsnap_signal (signal_time timestamp NOT NULL, signal_type varchar(30) NOT '
                 'NULL, signal_subtype varchar(30), signal_input_in varchar(500), signal_state char(1) NOT NULL)', s);
  EXECUTE format('CREATE TABLE %I.tarqsnap_reg_synch (trigger_me char(1))', s);
  EXECUTE format('INSERT INTO %I.tarqsnap_reg_synch VALUES (''N'')', s);
  EXECUTE format('CREATE SEQUENCE %I.tarqsnap_seq', s);
END $$;

-- Registers a source table with the capture: its register row, its
-- change-data table (the source's key columns, TARQSNAP_COMMITSEQ and
-- TARQSNAP_INTENTSEQ as 10-byte values, TARQSNAP_OPERATION I, U or D), and
-- the row trigger that records the source's changes. A change is
-- recorded without a commit sequence; the capture run gives it one.
CREATE OR REPLACE FUNCTION xdqhost.capture_register(cs varchar, ss varchar, st varchar, cds varchar, cdt varchar)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c name := xdqhost.host_name(cs);
  srel oid := xdqhost.relation_oid(xdqhost.host_name(ss), xdqhost.host_name(st));
  cd_s name := xdqhost.host_name(cds);
  cd_n name := xdqhost.host_name(cdt);
  keys name[];
  defs text;
  trig name;
  body text;
  newk text;
  oldk text;
BEGIN
  SELECT array_agg(a.attname ORDER BY array_position(con.conkey, a.attnum)),
         string_agg(quote_ident(a.attname) || ' ' || format_type(a.atttypid, a.atttypmod), ', '
                    ORDER BY array_position(con.conkey, a.attnum))
    INTO keys, defs
    FROM pg_catalog.pg_constraint con
    JOIN pg_catalog.pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = ANY (con.conkey)
   WHERE con.conrelid = srel AND con.contype = 'p';
  IF keys IS NULL THEN
    RAISE EXCEPTION 'the source %.% has no primary key', ss, st USING ERRCODE = '42704';
  END IF;
  PERFORM xdqhost.implicit_schema(cd_s);
  EXECUTE format('CREATE TABLE %I.%I (%s, tarqsnap_commitseq bytea, tarqsnap_intentseq bytea NOT NULL, '
                 'tarqsnap_operation char(1) NOT NULL)', cd_s, cd_n, defs);
  EXECUTE format('INSERT INTO %I.tarqsnap_register (source_owner, source_table, phys_change_owner, '
                 'phys_change_table) VALUES (%L, %L, %L, %L)', c, ss, st, cds, cdt);
  trig := 'xdqcapture_' || srel;
  newk := 'NEW.' || array_to_string(ARRAY(SELECT quote_ident(k) FROM unnest(keys) k), ', NEW.');
  oldk := 'OLD.' || array_to_string(ARRAY(SELECT quote_ident(k) FROM unnest(keys) k), ', OLD.');
  -- an update of the key is a delete and an insert (CHG_UPD_TO_DEL_INS Y)
  body := format('IF TG_OP = ''DELETE'' OR (TG_OP = ''UPDATE'' AND (%1$s) IS DISTINCT FROM (%2$s)) THEN '
                 'INSERT INTO %3$I.%4$I VALUES (%2$s, NULL, xdqhost.capture_seq10(nextval(%5$L)), ''D''); END IF; '
                 'IF TG_OP = ''INSERT'' OR (TG_OP = ''UPDATE'' AND (%1$s) IS DISTINCT FROM (%2$s)) THEN '
                 'INSERT INTO %3$I.%4$I VALUES (%1$s, NULL, xdqhost.capture_seq10(nextval(%5$L)), ''I''); END IF; '
                 'IF TG_OP = ''UPDATE'' AND (%1$s) IS NOT DISTINCT FROM (%2$s) THEN '
                 'INSERT INTO %3$I.%4$I VALUES (%1$s, NULL, xdqhost.capture_seq10(nextval(%5$L)), ''U''); END IF; '
                 'RETURN NULL;',
                 newk, oldk, cd_s, cd_n, quote_ident(c) || '.tarqsnap_seq');
  PERFORM xdqhost.make_trigger_function(cd_s, trig, srel::regclass, keys, body);
  EXECUTE format('CREATE TRIGGER %I AFTER INSERT OR DELETE OR UPDATE ON %s FOR EACH ROW EXECUTE FUNCTION %I.%I()',
                 trig, srel::regclass, cd_s, trig);
END $$;

-- A capture run: the changes recorded since the last run get one commit
-- sequence value, CD_NEW_SYNCHPOINT and SYNCHPOINT move to it, and change
-- rows that every subscriber of the source has acknowledged (its prune
-- set's synchpoint) are pruned.
CREATE OR REPLACE FUNCTION xdqhost.capture_run(cs varchar)
  RETURNS void LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c name := xdqhost.host_name(cs);
  r record;
  commitseq bytea;
  newest bytea;
  acked bytea;
  subscribers integer;
BEGIN
  FOR r IN EXECUTE format('SELECT * FROM %I.tarqsnap_register FOR UPDATE', c) LOOP
    commitseq := xdqhost.capture_seq10(nextval(quote_ident(c) || '.tarqsnap_seq'));
    EXECUTE format('UPDATE %I.%I SET tarqsnap_commitseq = $1 WHERE tarqsnap_commitseq IS NULL',
                   xdqhost.host_name(r.phys_change_owner), xdqhost.host_name(r.phys_change_table)) USING commitseq;
    EXECUTE format('SELECT tarqsnap_commitseq FROM %I.%I WHERE tarqsnap_commitseq IS NOT NULL ORDER BY 1 DESC LIMIT 1',
                   xdqhost.host_name(r.phys_change_owner), xdqhost.host_name(r.phys_change_table)) INTO newest;
    IF newest IS NOT NULL THEN
      EXECUTE format('UPDATE %I.tarqsnap_register SET cd_new_synchpoint = $1, synchpoint = $1 WHERE source_owner = $2 '
                     'AND source_table = $3 AND source_view_qual = $4', c)
        USING newest, r.source_owner, r.source_table, r.source_view_qual;
    END IF;
    -- the oldest acknowledgement of the source's subscribers (none yet: null)
    EXECUTE format('SELECT count(*) OVER (), ps.synchpoint FROM %1$I.tarqsnap_pruncntl pc JOIN %1$I.tarqsnap_prune_set '
                   'ps ON ps.apply_qual = pc.apply_qual AND ps.set_name = pc.set_name AND ps.target_server = '
                   'pc.target_server WHERE pc.source_owner = $1 AND pc.source_table = $2 '
                   'ORDER BY ps.synchpoint NULLS FIRST LIMIT 1', c)
      INTO subscribers, acked USING r.source_owner, r.source_table;
    IF subscribers > 0 AND acked IS NOT NULL THEN
      EXECUTE format('DELETE FROM %I.%I WHERE tarqsnap_commitseq <= $1', xdqhost.host_name(r.phys_change_owner),
                     xdqhost.host_name(r.phys_change_table)) USING acked;
    END IF;
  END LOOP;
END $$;

REVOKE ALL ON FUNCTION xdqhost.capture_create_control(varchar), xdqhost.capture_register(varchar, varchar, varchar,
  varchar, varchar), xdqhost.capture_run(varchar) FROM PUBLIC;
