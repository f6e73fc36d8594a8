-- Server package of the host stand-in, installed into every database of a
-- test instance:  psql -v ON_ERROR_STOP=1 -d <db> -f hostpg.sql
-- Re-running it on an installed database is harmless (registries keep their
-- rows, functions and views are replaced).
--
-- Names: host names are the swapped-case PostgreSQL names (ordinary host
-- names are upper case and meet PostgreSQL's lower-case folding; delimited
-- names are swapped by the client rewriter), so every catalog view shows
-- xdqhost.host_name(pg name).
\set ON_ERROR_STOP on
SET client_min_messages TO warning;
\ir hostpg_registry.sql
\ir hostpg_compat.sql
\ir hostpg_syscat.sql
\ir hostpg_ddl.sql
\ir hostpg_session.sql
\ir hostpg_mqt.sql
\ir hostpg_capture.sql
\ir hostpg_sysproc.sql
\ir hostpg_textindex.sql
\ir hostpg_authority.sql
-- The instance this database belongs to, when the installer names it
-- (psql -v instance=NAME -v owner=ROLE).
\if :{?instance}
INSERT INTO xdqhost.instance (one, name, owner) VALUES (true, :'instance', xdqhost.host_name(:'owner'))
  ON CONFLICT (one) DO UPDATE SET name = excluded.name, owner = excluded.owner;
\endif
-- Its directory (psql -v path=DIR), which the text index properties carry.
\if :{?path}
UPDATE xdqhost.instance SET path = :'path';
\endif
