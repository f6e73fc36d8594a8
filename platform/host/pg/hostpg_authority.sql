-- The rights behind the database authority DATAACCESS: reading and changing
-- the data of every table and view of the database, the product's catalog
-- included, but not the host's own schemas (the registries whose rows are
-- the authorities themselves).
--
-- PostgreSQL's predefined roles for this reach every database of the
-- cluster and every schema, the registries too, so the database has a role
-- of its own, `xdqhost.data_role()` (no login), holding SELECT, INSERT,
-- UPDATE and DELETE on each relation of the user schemas and USAGE on those
-- schemas: granted on all of them when the package is installed, and on
-- each new one by an event trigger. An authorization id whose role exists
-- is a member of it while the registry `xdqhost.dbauth` gives it DATAACCESS
-- (GRANT DBADM records DATAACCESS too): a trigger on the registry keeps the
-- membership in step with every change of its rows. PUBLIC, and an id
-- without a role when its row changes, hold the authority in the registry
-- alone. The role is the emulation's own: the host catalog does not show
-- its grants.

-- The schemas whose relations DATAACCESS reaches.
CREATE OR REPLACE FUNCTION xdqhost.data_schema(s name) RETURNS boolean
  LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT xdqhost.shown_schema(s) AND s NOT IN ('xdqhost', 'xdqcompat', 'syscat', 'sysproc', 'systarq') $$;

-- The data rights on one relation or schema (by oid), when DATAACCESS
-- reaches it.
CREATE OR REPLACE FUNCTION xdqhost.grant_data_rights(rel oid)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  r record;
BEGIN
  SELECT c.relkind INTO r FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
   WHERE c.oid = rel AND c.relkind IN ('r', 'p', 'v', 'f', 'm') AND xdqhost.data_schema(n.nspname);
  IF FOUND THEN
    EXECUTE format('GRANT %s ON %s TO %I',
                   CASE WHEN r.relkind = 'm' THEN 'SELECT' ELSE 'SELECT, INSERT, UPDATE, DELETE' END,
                   rel::regclass, xdqhost.data_role());
  END IF;
END $$;
REVOKE ALL ON FUNCTION xdqhost.grant_data_rights(oid) FROM PUBLIC;

CREATE OR REPLACE FUNCTION xdqhost.grant_data_schema(s oid)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  n name := (SELECT nspname FROM pg_catalog.pg_namespace WHERE oid = s);
BEGIN
  IF xdqhost.data_schema(n) THEN
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', n, xdqhost.data_role());
  END IF;
END $$;
REVOKE ALL ON FUNCTION xdqhost.grant_data_schema(oid) FROM PUBLIC;

-- Each new schema and relation: its data rights, and for the product's
-- catalog table of text index rows the trigger that makes every server
-- process drop its answers of who may search (hostpg_textindex.sql).
CREATE OR REPLACE FUNCTION xdqhost.on_create_data_object() RETURNS event_trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  c record;
BEGIN
  FOR c IN SELECT * FROM pg_event_trigger_ddl_commands() LOOP
    IF c.object_type = 'schema' THEN
      PERFORM xdqhost.grant_data_schema(c.objid);
    ELSIF c.classid = 'pg_catalog.pg_class'::regclass THEN
      PERFORM xdqhost.grant_data_rights(c.objid);
      PERFORM xdqhost.watch_text_catalog(c.objid::regclass);
    END IF;
  END LOOP;
END $$;

-- Makes the id's role a member of the data role while the registry gives it
-- DATAACCESS, and no member otherwise.
CREATE OR REPLACE FUNCTION xdqhost.sync_data_access(grantee varchar)
  RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  id_role oid := (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = xdqhost.host_name(grantee));
  data_role oid := (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = xdqhost.data_role());
  held boolean := EXISTS (SELECT 1 FROM xdqhost.dbauth d
                           WHERE d.grantee = sync_data_access.grantee AND d.authority = 'DATAACCESS');
  is_member boolean;
BEGIN
  IF grantee = 'PUBLIC' OR id_role IS NULL OR data_role IS NULL THEN
    RETURN;
  END IF;
  -- Revoking what is not held would warn, and a warning fails the statement
  -- at the client.
  is_member := EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m WHERE m.roleid = data_role AND m.member = id_role);
  IF held AND NOT is_member THEN
    EXECUTE format('GRANT %I TO %I', xdqhost.data_role(), xdqhost.host_name(grantee));
  ELSIF is_member AND NOT held THEN
    EXECUTE format('REVOKE %I FROM %I', xdqhost.data_role(), xdqhost.host_name(grantee));
  END IF;
END $$;
REVOKE ALL ON FUNCTION xdqhost.sync_data_access(varchar) FROM PUBLIC;

-- Bound to the registry: it compares the row's values with its owner's
-- rights, which no other table's row may reach.
CREATE OR REPLACE FUNCTION xdqhost.on_dbauth_change() RETURNS trigger
  LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_RELID OPERATOR(pg_catalog.<>) 'xdqhost.dbauth'::pg_catalog.regclass THEN
    RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = 'xdqhost.on_dbauth_change runs for xdqhost.dbauth only';
  END IF;
  IF TG_OP <> 'INSERT' AND OLD.authority = 'DATAACCESS' THEN
    PERFORM xdqhost.sync_data_access(OLD.grantee);
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.authority = 'DATAACCESS' THEN
    PERFORM xdqhost.sync_data_access(NEW.grantee);
  END IF;
  RETURN NULL;
END $$;
REVOKE ALL ON FUNCTION xdqhost.on_dbauth_change() FROM PUBLIC;
DROP TRIGGER IF EXISTS xdqhost_dbauth_data ON xdqhost.dbauth;
CREATE TRIGGER xdqhost_dbauth_data AFTER INSERT OR UPDATE OR DELETE ON xdqhost.dbauth
  FOR EACH ROW EXECUTE FUNCTION xdqhost.on_dbauth_change();

-- The role, and the rights on what exists when the package is installed.
DO $$
DECLARE
  o record;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = xdqhost.data_role()) THEN
    EXECUTE format('CREATE ROLE %I NOLOGIN', xdqhost.data_role());
  END IF;
  FOR o IN SELECT n.oid FROM pg_catalog.pg_namespace n WHERE xdqhost.data_schema(n.nspname) LOOP
    PERFORM xdqhost.grant_data_schema(o.oid);
  END LOOP;
  FOR o IN SELECT c.oid FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
            WHERE c.relkind IN ('r', 'p', 'v', 'f', 'm') AND xdqhost.data_schema(n.nspname) LOOP
    PERFORM xdqhost.grant_data_rights(o.oid);
  END LOOP;
  FOR o IN SELECT DISTINCT d.grantee FROM xdqhost.dbauth d WHERE d.authority = 'DATAACCESS' LOOP
    PERFORM xdqhost.sync_data_access(o.grantee);
  END LOOP;
END $$;

REVOKE ALL ON FUNCTION xdqhost.on_create_data_object() FROM PUBLIC;
DROP EVENT TRIGGER IF EXISTS xdqhost_data_object;
CREATE EVENT TRIGGER xdqhost_data_object ON ddl_command_end
  WHEN TAG IN ('CREATE SCHEMA', 'CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO', 'CREATE VIEW',
               'CREATE FOREIGN TABLE', 'CREATE MATERIALIZED VIEW')
  EXECUTE FUNCTION xdqhost.on_create_data_object();
