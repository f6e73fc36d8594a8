-- The host's catalog views (schema SYSCAT) over PostgreSQL's catalog and the
-- registries. Names appear as the host shows them (xdqhost.host_name), so
-- ordinary names are upper case. Character columns carry the host's widths.

-- Types as the host names them: built-in types in schema SYSTARQ, domains
-- as distinct types in their own schema.
CREATE OR REPLACE FUNCTION xdqhost.type_schema(t oid) RETURNS varchar
  LANGUAGE sql STABLE STRICT AS $$
  SELECT CASE WHEN ty.typtype = 'd' THEN xdqhost.host_name(n.nspname) ELSE 'SYSTARQ'::varchar END
    FROM pg_catalog.pg_type ty JOIN pg_catalog.pg_namespace n ON n.oid = ty.typnamespace WHERE ty.oid = t $$;

CREATE OR REPLACE FUNCTION xdqhost.type_name(t oid) RETURNS varchar
  LANGUAGE sql STABLE STRICT AS $$
  SELECT CASE WHEN ty.typtype = 'd' THEN xdqhost.host_name(ty.typname)
              ELSE CASE ty.typname
                     WHEN 'int2' THEN 'SMALLINT' WHEN 'int4' THEN 'INTEGER' WHEN 'int8' THEN 'BIGINT'
                     WHEN 'float4' THEN 'REAL' WHEN 'float8' THEN 'DOUBLE' WHEN 'numeric' THEN 'DECIMAL'
                     WHEN 'bpchar' THEN 'CHARACTER' WHEN 'varchar' THEN 'VARCHAR' WHEN 'name' THEN 'VARCHAR'
                     WHEN 'text' THEN 'CLOB' WHEN 'bytea' THEN 'BLOB' WHEN 'xml' THEN 'XML'
                     WHEN 'date' THEN 'DATE' WHEN 'time' THEN 'TIME' WHEN 'timestamp' THEN 'TIMESTAMP'
                     WHEN 'bool' THEN 'BOOLEAN'
                     ELSE upper(ty.typname) END END::varchar
    FROM pg_catalog.pg_type ty WHERE ty.oid = t $$;

-- The host's type identifier: PostgreSQL's type oid folded into an integer.
CREATE OR REPLACE FUNCTION xdqhost.type_id(t oid) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT (t::bigint % 2147483647)::integer $$;

-- Length in bytes (precision for DECIMAL) of a type with its modifier;
-- domains take their base type with the domain's modifier.
CREATE OR REPLACE FUNCTION xdqhost.type_length(t oid, typmod integer) RETURNS integer
  LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN ty.typtype = 'd' THEN xdqhost.type_length(ty.typbasetype, ty.typtypmod)
              ELSE CASE ty.typname
                     WHEN 'int2' THEN 2 WHEN 'int4' THEN 4 WHEN 'int8' THEN 8
                     WHEN 'float4' THEN 4 WHEN 'float8' THEN 8
                     WHEN 'numeric' THEN CASE WHEN typmod >= 4 THEN (typmod - 4) >> 16 ELSE 31 END
                     WHEN 'bpchar' THEN CASE WHEN typmod >= 4 THEN typmod - 4 ELSE 1 END
                     WHEN 'varchar' THEN CASE WHEN typmod >= 4 THEN typmod - 4 ELSE 32672 END
                     WHEN 'name' THEN 63
                     WHEN 'text' THEN 1048576 WHEN 'bytea' THEN 1048576
                     WHEN 'date' THEN 4 WHEN 'time' THEN 3 WHEN 'timestamp' THEN 10
                     ELSE greatest(ty.typlen, 0)::integer END END
    FROM pg_catalog.pg_type ty WHERE ty.oid = t $$;

CREATE OR REPLACE FUNCTION xdqhost.type_scale(t oid, typmod integer) RETURNS smallint
  LANGUAGE sql STABLE AS $$
  SELECT (CASE WHEN ty.typtype = 'd' THEN xdqhost.type_scale(ty.typbasetype, ty.typtypmod)
               WHEN ty.typname = 'numeric' AND typmod >= 4 THEN (typmod - 4) & 65535
               WHEN ty.typname = 'timestamp' THEN 6
               ELSE 0 END)::smallint
    FROM pg_catalog.pg_type ty WHERE ty.oid = t $$;

-- Code page of a type's values: 1208 for character data, 0 otherwise.
CREATE OR REPLACE FUNCTION xdqhost.type_codepage(t oid) RETURNS smallint
  LANGUAGE sql STABLE STRICT AS $$
  SELECT (CASE WHEN ty.typtype = 'd' THEN xdqhost.type_codepage(ty.typbasetype)
               WHEN ty.typcategory = 'S' THEN 1208 ELSE 0 END)::smallint
    FROM pg_catalog.pg_type ty WHERE ty.oid = t $$;

-- Kind of an authorization id in host form: U user, G group, R role.
CREATE OR REPLACE FUNCTION xdqhost.authid_type(id varchar) RETURNS char(1)
  LANGUAGE sql STABLE STRICT AS $$
  SELECT CASE WHEN id = 'PUBLIC' THEN 'G'::char(1)
              ELSE coalesce((SELECT a.idtype FROM xdqhost.authids a WHERE a.rolname = xdqhost.host_name(id)),
                            (SELECT CASE WHEN r.rolcanlogin THEN 'U' ELSE 'G' END FROM pg_catalog.pg_roles r
                              WHERE r.rolname = xdqhost.host_name(id)),
                            'U')::char(1) END $$;

-- Schemas the host catalog shows (not PostgreSQL's own).
CREATE OR REPLACE FUNCTION xdqhost.shown_schema(s name) RETURNS boolean
  LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT s NOT IN ('pg_catalog', 'information_schema', 'pg_toast')
         AND s NOT LIKE 'pg\_temp\_%' AND s NOT LIKE 'pg\_toast\_temp\_%' $$;

-- Relations as the host sees them: tables, views, nicknames, not the
-- partitions of a partitioned table nor the views that carry aliases.
CREATE OR REPLACE VIEW xdqhost.relations AS
  SELECT c.oid, n.nspname, c.relname, c.relkind, c.relowner, c.relacl
    FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
   WHERE c.relkind IN ('r', 'p', 'v', 'f', 'm') AND NOT c.relispartition AND xdqhost.shown_schema(n.nspname)
     AND NOT EXISTS (SELECT 1 FROM xdqhost.aliases a WHERE a.relschema = n.nspname AND a.relname = c.relname);

CREATE OR REPLACE VIEW syscat.tables AS
  SELECT xdqhost.host_name(r.nspname)::varchar(128) AS tabschema,
         xdqhost.host_name(r.relname)::varchar(128) AS tabname,
         xdqhost.authid_of(r.relowner)::varchar(128) AS owner,
         (CASE WHEN t.kind = 'S' THEN 'S'
               ELSE CASE r.relkind WHEN 'v' THEN 'V' WHEN 'f' THEN 'N' WHEN 'm' THEN 'S' ELSE 'T' END END)::char(1) AS type,
         NULL::varchar(128) AS base_tabschema,
         NULL::varchar(128) AS base_tabname,
         xdqhost.authid_of(r.relowner)::varchar(128) AS definer,
         (CASE WHEN r.relkind IN ('r', 'p', 'm') THEN ts.tbspaceid END)::integer AS tbspaceid,
         (CASE WHEN r.relkind IN ('r', 'p', 'm') THEN ts.tbspace END)::varchar(128) AS tbspace,
         t.create_time AS create_time,
         (SELECT count(*) FROM pg_catalog.pg_attribute a WHERE a.attrelid = r.oid AND a.attnum > 0
                                               AND NOT a.attisdropped)::smallint AS colcount,
         (CASE WHEN t.pending THEN 'C' ELSE 'N' END)::char(1) AS status
    FROM xdqhost.relations r
    LEFT JOIN xdqhost.tables t ON t.relschema = r.nspname AND t.relname = r.relname
    LEFT JOIN xdqhost.tablespaces ts ON ts.tbspace = coalesce(t.tbspace, 'USERSPACE')
  UNION ALL
  SELECT xdqhost.host_name(a.relschema)::varchar(128), xdqhost.host_name(a.relname)::varchar(128),
         xdqhost.host_name(a.definer)::varchar(128), 'A'::char(1),
         xdqhost.host_name(a.baseschema)::varchar(128), xdqhost.host_name(a.basename)::varchar(128),
         xdqhost.host_name(a.definer)::varchar(128), NULL::integer, NULL::varchar(128), a.create_time,
         0::smallint, 'N'::char(1)
    FROM xdqhost.aliases a;

CREATE OR REPLACE VIEW syscat.columns AS
  SELECT xdqhost.host_name(r.nspname)::varchar(128) AS tabschema,
         xdqhost.host_name(r.relname)::varchar(128) AS tabname,
         xdqhost.host_name(a.attname)::varchar(128) AS colname,
         (a.attnum - 1)::smallint AS colno,
         coalesce(ct.typeschema, xdqhost.type_schema(a.atttypid))::varchar(128) AS typeschema,
         coalesce(ct.typename, xdqhost.type_name(a.atttypid))::varchar(128) AS typename,
         coalesce(ct.length, xdqhost.type_length(a.atttypid, a.atttypmod)) AS length,
         coalesce(ct.scale, xdqhost.type_scale(a.atttypid, a.atttypmod)) AS scale,
         (CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END)::char(1) AS nulls,
         coalesce(ct.codepage, xdqhost.type_codepage(a.atttypid)) AS codepage,
         pk.seq::smallint AS keyseq,
         coalesce(array_position(t.partkey, a.attname), CASE WHEN t.partkey IS NULL THEN pk.seq END)::smallint
           AS partkeyseq
    FROM xdqhost.relations r
    JOIN pg_catalog.pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped
    LEFT JOIN xdqhost.tables t ON t.relschema = r.nspname AND t.relname = r.relname
    LEFT JOIN xdqhost.coltypes ct ON ct.relschema = r.nspname AND ct.relname = r.relname AND ct.attname = a.attname
    LEFT JOIN LATERAL (SELECT array_position(con.conkey, a.attnum) AS seq FROM pg_catalog.pg_constraint con
                        WHERE con.conrelid = r.oid AND con.contype = 'p'
                       UNION ALL
                       SELECT nk.seq FROM xdqhost.nickname_keys nk
                        WHERE r.relkind = 'f' AND nk.relschema = r.nspname AND nk.relname = r.relname
                          AND nk.attname = a.attname) pk ON true;

-- Indexes: P for a primary key, U unique, D duplicates allowed.
CREATE OR REPLACE VIEW syscat.indexes AS
  SELECT xdqhost.host_name(ni.nspname)::varchar(128) AS indschema,
         xdqhost.host_name(ic.relname)::varchar(128) AS indname,
         xdqhost.host_name(r.nspname)::varchar(128) AS tabschema,
         xdqhost.host_name(r.relname)::varchar(128) AS tabname,
         (CASE WHEN i.indisprimary THEN 'P' WHEN i.indisunique THEN 'U' ELSE 'D' END)::char(1) AS uniquerule,
         i.indnkeyatts::smallint AS colcount
    FROM xdqhost.relations r
    JOIN pg_catalog.pg_index i ON i.indrelid = r.oid
    JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid
    JOIN pg_catalog.pg_namespace ni ON ni.oid = ic.relnamespace;

CREATE OR REPLACE VIEW syscat.indexcoluse AS
  SELECT xdqhost.host_name(ni.nspname)::varchar(128) AS indschema,
         xdqhost.host_name(ic.relname)::varchar(128) AS indname,
         xdqhost.host_name(a.attname)::varchar(128) AS colname,
         k.seq::smallint AS colseq,
         (CASE WHEN (i.indoption[k.seq - 1] & 1) = 1 THEN 'D' ELSE 'A' END)::char(1) AS colorder
    FROM xdqhost.relations r
    JOIN pg_catalog.pg_index i ON i.indrelid = r.oid
    JOIN pg_catalog.pg_class ic ON ic.oid = i.indexrelid
    JOIN pg_catalog.pg_namespace ni ON ni.oid = ic.relnamespace
    JOIN LATERAL unnest(i.indkey::smallint[]) WITH ORDINALITY k(attnum, seq) ON k.seq <= i.indnkeyatts
    JOIN pg_catalog.pg_attribute a ON a.attrelid = r.oid AND a.attnum = k.attnum;

-- One row per data partition: a table that PostgreSQL does not partition
-- has one partition with empty bounds; a partitioned table has its leaf
-- partitions with the bounds of their FOR VALUES clauses.
CREATE OR REPLACE VIEW syscat.datapartitions AS
  WITH parts AS (
    SELECT r.nspname, r.relname, r.oid AS relid, 0 AS seq, 'part0'::name AS partname, ''::text AS low, ''::text AS high
      FROM xdqhost.relations r WHERE r.relkind IN ('r', 'm')
    UNION ALL
    SELECT r.nspname, r.relname, r.oid, (row_number() OVER (PARTITION BY r.oid ORDER BY pc.relname))::integer - 1,
           pc.relname,
           coalesce(b.m[1], l.m[1], ''), coalesce(b.m[2], l.m[1], '')
      FROM xdqhost.relations r
      JOIN LATERAL pg_partition_tree(r.oid) pt ON pt.isleaf
      JOIN pg_catalog.pg_class pc ON pc.oid = pt.relid
      LEFT JOIN LATERAL regexp_match(pg_get_expr(pc.relpartbound, pc.oid), '^FOR VALUES FROM \((.*)\) TO \((.*)\)$') b(m) ON true
      LEFT JOIN LATERAL regexp_match(pg_get_expr(pc.relpartbound, pc.oid), '^FOR VALUES (?:IN|WITH) \((.*)\)$') l(m) ON true
     WHERE r.relkind = 'p')
  SELECT xdqhost.host_name(p.partname)::varchar(128) AS datapartitionname,
         xdqhost.host_name(p.nspname)::varchar(128) AS tabschema,
         xdqhost.host_name(p.relname)::varchar(128) AS tabname,
         p.seq::smallint AS datapartitionid,
         ts.tbspaceid::integer AS tbspaceid,
         p.low::varchar(512) AS lowvalue,
         p.high::varchar(512) AS highvalue
    FROM parts p
    LEFT JOIN xdqhost.tables t ON t.relschema = p.nspname AND t.relname = p.relname
    LEFT JOIN xdqhost.tablespaces ts ON ts.tbspace = coalesce(t.tbspace, 'USERSPACE');

CREATE OR REPLACE VIEW syscat.tablespaces AS
  SELECT ts.tbspace::varchar(128) AS tbspace, ts.tbspaceid::integer AS tbspaceid, ts.datatype::char(1) AS datatype,
         ts.ngname::varchar(128) AS ngname
    FROM xdqhost.tablespaces ts;

CREATE OR REPLACE VIEW syscat.nodegroupdef AS
  SELECT g.ngname::varchar(128) AS ngname, n.nodenum::smallint AS nodenum, 'Y'::char(1) AS in_use
    FROM xdqhost.nodegroups g JOIN xdqhost.nodes n ON g.members IS NULL OR n.nodenum = ANY (g.members);

-- Routines the host catalog shows: user routines and the host's own
-- (SYSPROC, SYSTARQ), not the stand-in's internals.
CREATE OR REPLACE VIEW xdqhost.visible_routines AS
  SELECT p.oid, n.nspname, p.proname, p.prokind, p.proretset, p.prorettype, p.proargtypes, p.proallargtypes,
         p.proargmodes, p.proargnames, l.lanname,
         coalesce(x.specificname, ('SQL' || p.oid)::varchar) AS specificname,
         coalesce(x.fenced, CASE WHEN l.lanname = 'c' THEN 'Y' ELSE 'N' END) AS fenced,
         coalesce(x.threadsafe, 'N') AS threadsafe, x.create_time, p.proowner
    FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
    JOIN pg_catalog.pg_language l ON l.oid = p.prolang
    LEFT JOIN xdqhost.routines x ON x.routine = p.oid
   WHERE xdqhost.shown_schema(n.nspname) AND n.nspname NOT IN ('xdqhost', 'xdqcompat')
     AND p.prorettype <> 'trigger'::regtype;

CREATE OR REPLACE VIEW syscat.functions AS
  SELECT xdqhost.host_name(v.nspname)::varchar(128) AS funcschema,
         xdqhost.host_name(v.proname)::varchar(128) AS funcname,
         v.specificname::varchar(128) AS specificname,
         xdqhost.type_id(v.prorettype) AS return_type,
         (CASE WHEN v.prokind = 'a' THEN 'C' WHEN v.proretset THEN 'T' ELSE 'S' END)::char(1) AS type,
         (CASE WHEN v.lanname = 'c' THEN 'E' ELSE 'Q' END)::char(1) AS origin,
         cardinality(v.proargtypes::oid[])::smallint AS parm_count,
         upper(v.lanname)::varchar(8) AS language,
         v.create_time AS create_time,
         xdqhost.authid_of(v.proowner)::varchar(128) AS owner
    FROM xdqhost.visible_routines v WHERE v.prokind IN ('f', 'a');

-- Parameters (ROWTYPE P), the scalar result (C) and the columns of a table
-- function's result (R).
CREATE OR REPLACE VIEW syscat.funcparms AS
  WITH f AS (SELECT * FROM xdqhost.visible_routines WHERE prokind IN ('f', 'a')),
  rows AS (
    SELECT f.oid, 'P'::text AS rowtype, a.ord::integer AS ordinal, a.typ, f.proargnames[a.ord] AS parmname
      FROM f, unnest(f.proargtypes::oid[]) WITH ORDINALITY a(typ, ord)
    UNION ALL
    SELECT f.oid, 'C', 0, f.prorettype, NULL
      FROM f WHERE NOT (f.proargmodes IS NOT NULL AND (f.proargmodes && ARRAY['t', 'o']::"char"[]))
    UNION ALL
    SELECT f.oid, 'R', (row_number() OVER (PARTITION BY f.oid ORDER BY a.ord))::integer, a.typ, f.proargnames[a.ord]
      FROM f, unnest(f.proallargtypes, f.proargmodes) WITH ORDINALITY a(typ, mode, ord)
     WHERE a.mode IN ('t', 'o'))
  SELECT xdqhost.host_name(f.nspname)::varchar(128) AS funcschema,
         xdqhost.host_name(f.proname)::varchar(128) AS funcname,
         f.specificname::varchar(128) AS specificname,
         r.rowtype::char(1) AS rowtype,
         r.ordinal::smallint AS ordinal,
         xdqhost.host_name(r.parmname)::varchar(128) AS parmname,
         coalesce(d.typeschema, xdqhost.type_schema(r.typ))::varchar(128) AS typeschema,
         coalesce(d.typename, xdqhost.type_name(r.typ))::varchar(128) AS typename,
         coalesce(d.length, xdqhost.type_length(r.typ, -1)) AS length,
         coalesce(d.scale, xdqhost.type_scale(r.typ, -1)) AS scale,
         coalesce(d.codepage, xdqhost.type_codepage(r.typ)) AS codepage,
         (CASE WHEN d.locator THEN 'Y' ELSE 'N' END)::char(1) AS locator
    FROM rows r JOIN f ON f.oid = r.oid
    -- the host types the declaration gave, where the routine has them
    LEFT JOIN xdqhost.routine_parms d ON d.routine = r.oid AND d.ordinal = r.ordinal
                                     AND (d.rowtype = r.rowtype OR (r.rowtype = 'P' AND d.rowtype IN ('O', 'B')));

CREATE OR REPLACE VIEW syscat.datatypes AS
  SELECT xdqhost.type_schema(ty.oid)::varchar(128) AS typeschema,
         xdqhost.type_name(ty.oid)::varchar(128) AS typename,
         xdqhost.type_id(ty.oid) AS typeid,
         (CASE WHEN ty.typtype = 'd' THEN xdqhost.type_schema(ty.typbasetype) END)::varchar(128) AS sourceschema,
         (CASE WHEN ty.typtype = 'd' THEN coalesce(dt.sourcename, xdqhost.type_name(ty.typbasetype)) END)::varchar(128)
           AS sourcename,
         (CASE WHEN ty.typtype = 'd' THEN 'T' ELSE 'S' END)::char(1) AS metatype,
         coalesce(dt.length, xdqhost.type_length(ty.oid, -1)) AS length,
         coalesce(dt.scale, xdqhost.type_scale(ty.oid, -1)) AS scale,
         coalesce(dt.codepage, xdqhost.type_codepage(ty.oid)) AS codepage
    FROM pg_catalog.pg_type ty JOIN pg_catalog.pg_namespace n ON n.oid = ty.typnamespace
    LEFT JOIN xdqhost.distinct_types dt ON dt.typschema = n.nspname AND dt.typname = ty.typname
   WHERE (n.nspname = 'pg_catalog' AND ty.typname IN ('int2', 'int4', 'int8', 'float4', 'float8', 'numeric', 'bpchar',
                                                      'varchar', 'text', 'bytea', 'xml', 'date', 'time', 'timestamp',
                                                      'bool'))
      OR (ty.typtype = 'd' AND xdqhost.shown_schema(n.nspname));

CREATE OR REPLACE VIEW syscat.procedures AS
  SELECT xdqhost.host_name(v.nspname)::varchar(128) AS procschema,
         xdqhost.host_name(v.proname)::varchar(128) AS procname,
         v.specificname::varchar(128) AS specificname,
         -- every parameter (proargtypes leaves out a procedure's OUT ones)
         coalesce(cardinality(v.proallargtypes), cardinality(v.proargtypes::oid[]))::smallint AS parm_count,
         upper(v.lanname)::varchar(8) AS language,
         v.fenced::char(1) AS fenced,
         v.create_time AS create_time
    FROM xdqhost.visible_routines v WHERE v.prokind = 'p';

CREATE OR REPLACE VIEW syscat.routines AS
  SELECT xdqhost.host_name(v.nspname)::varchar(128) AS routineschema,
         xdqhost.host_name(v.proname)::varchar(128) AS routinename,
         (CASE WHEN v.prokind = 'p' THEN 'P' ELSE 'F' END)::char(1) AS routinetype,
         v.specificname::varchar(128) AS specificname,
         v.fenced::char(1) AS fenced,
         v.threadsafe::char(1) AS threadsafe,
         upper(v.lanname)::varchar(8) AS language,
         v.create_time AS create_time
    FROM xdqhost.visible_routines v WHERE v.prokind IN ('f', 'a', 'p');

-- Nickname options: the remote schema and table of a foreign table and its
-- server.
CREATE OR REPLACE VIEW syscat.taboptions AS
  SELECT xdqhost.host_name(r.nspname)::varchar(128) AS tabschema,
         xdqhost.host_name(r.relname)::varchar(128) AS tabname,
         (CASE o.key WHEN 'schema_name' THEN 'REMOTE_SCHEMA' ELSE 'REMOTE_TABLE' END)::varchar(128) AS option,
         xdqhost.host_name(o.value)::varchar(255) AS setting
    FROM xdqhost.relations r JOIN pg_catalog.pg_foreign_table ft ON ft.ftrelid = r.oid,
         LATERAL (SELECT split_part(opt, '=', 1) AS key, substr(opt, strpos(opt, '=') + 1) AS value
                    FROM unnest(ft.ftoptions) opt) o
   WHERE o.key IN ('schema_name', 'table_name')
  UNION ALL
  SELECT xdqhost.host_name(r.nspname)::varchar(128), xdqhost.host_name(r.relname)::varchar(128),
         'SERVER'::varchar(128), xdqhost.host_name(s.srvname)::varchar(255)
    FROM xdqhost.relations r JOIN pg_catalog.pg_foreign_table ft ON ft.ftrelid = r.oid
    JOIN pg_catalog.pg_foreign_server s ON s.oid = ft.ftserver;

CREATE OR REPLACE VIEW syscat.servers AS
  SELECT upper(coalesce(s.srvtype, w.fdwname))::varchar(30) AS servertype,
         s.srvversion::varchar(18) AS serverversion,
         xdqhost.host_name(s.srvname)::varchar(128) AS servername,
         xdqhost.host_name(w.fdwname)::varchar(128) AS wrapname
    FROM pg_catalog.pg_foreign_server s JOIN pg_catalog.pg_foreign_data_wrapper w ON w.oid = s.srvfdw;

-- Table authorities: PostgreSQL's privileges (with Y, or G when grantable)
-- plus CONTROL and INDEX, which belong to the owner and to registry grants.
CREATE OR REPLACE VIEW syscat.tabauth AS
  WITH acl AS (
    SELECT r.oid, r.nspname, r.relname, r.relowner, xdqhost.authid_of(e.grantee) AS grantee,
           e.privilege_type AS priv, (e.is_grantable OR e.grantee = r.relowner) AS grantable
      FROM xdqhost.relations r, aclexplode(coalesce(r.relacl, acldefault('r', r.relowner))) e
     WHERE e.grantee <> coalesce((SELECT d.oid FROM pg_catalog.pg_roles d WHERE d.rolname = xdqhost.data_role()), 0)
    UNION ALL
    SELECT r.oid, r.nspname, r.relname, r.relowner, xdqhost.authid_of(r.relowner), 'CONTROL', false
      FROM xdqhost.relations r
    UNION ALL
    SELECT r.oid, r.nspname, r.relname, r.relowner, xdqhost.authid_of(r.relowner), o.priv, true
      FROM xdqhost.relations r, unnest(ARRAY['INDEX', 'ALTER']) o(priv) WHERE r.relkind IN ('r', 'p', 'm')
    UNION ALL
    SELECT r.oid, r.nspname, r.relname, r.relowner, g.grantee, g.authority, g.grantable
      FROM xdqhost.relations r JOIN xdqhost.tabauth g ON g.relschema = r.nspname AND g.relname = r.relname)
  SELECT xdqhost.authid_of(a.relowner)::varchar(128) AS grantor,
         a.grantee::varchar(128) AS grantee,
         xdqhost.authid_type(a.grantee) AS granteetype,
         xdqhost.host_name(a.nspname)::varchar(128) AS tabschema,
         xdqhost.host_name(a.relname)::varchar(128) AS tabname,
         (CASE WHEN bool_or(a.priv = 'CONTROL') THEN 'Y' ELSE 'N' END)::char(1) AS controlauth,
         (CASE WHEN bool_or(a.priv = 'ALTER' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'ALTER') THEN 'Y'
               ELSE 'N' END)::char(1) AS alterauth,
         (CASE WHEN bool_or(a.priv = 'DELETE' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'DELETE') THEN 'Y'
               ELSE 'N' END)::char(1) AS deleteauth,
         (CASE WHEN bool_or(a.priv = 'INDEX' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'INDEX') THEN 'Y'
               ELSE 'N' END)::char(1) AS indexauth,
         (CASE WHEN bool_or(a.priv = 'INSERT' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'INSERT') THEN 'Y'
               ELSE 'N' END)::char(1) AS insertauth,
         (CASE WHEN bool_or(a.priv = 'REFERENCES' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'REFERENCES') THEN 'Y'
               ELSE 'N' END)::char(1) AS refauth,
         (CASE WHEN bool_or(a.priv = 'SELECT' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'SELECT') THEN 'Y'
               ELSE 'N' END)::char(1) AS selectauth,
         (CASE WHEN bool_or(a.priv = 'UPDATE' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'UPDATE') THEN 'Y'
               ELSE 'N' END)::char(1) AS updateauth
    FROM acl a
   GROUP BY a.oid, a.nspname, a.relname, a.relowner, a.grantee;

-- Schema authorities: CREATE is CREATEIN; the owner holds all three with
-- the right to grant them.
CREATE OR REPLACE VIEW syscat.schemaauth AS
  WITH acl AS (
    SELECT n.nspname, n.nspowner, xdqhost.authid_of(e.grantee) AS grantee, e.privilege_type AS priv,
           (e.is_grantable OR e.grantee = n.nspowner) AS grantable, e.grantee = n.nspowner AS isowner
      FROM pg_catalog.pg_namespace n, aclexplode(coalesce(n.nspacl, acldefault('n', n.nspowner))) e
     WHERE xdqhost.shown_schema(n.nspname))
  SELECT xdqhost.authid_of(a.nspowner)::varchar(128) AS grantor,
         a.grantee::varchar(128) AS grantee,
         xdqhost.authid_type(a.grantee) AS granteetype,
         xdqhost.host_name(a.nspname)::varchar(128) AS schemaname,
         (CASE WHEN bool_or(a.isowner) THEN 'G' ELSE 'N' END)::char(1) AS alterinauth,
         (CASE WHEN bool_or(a.priv = 'CREATE' AND a.grantable) THEN 'G' WHEN bool_or(a.priv = 'CREATE') THEN 'Y'
               ELSE 'N' END)::char(1) AS createinauth,
         (CASE WHEN bool_or(a.isowner) THEN 'G' ELSE 'N' END)::char(1) AS dropinauth
    FROM acl a
   GROUP BY a.nspname, a.nspowner, a.grantee
  HAVING bool_or(a.priv = 'CREATE' OR a.isowner);

-- Database authorities: the registry, plus everything for the database owner.
CREATE OR REPLACE VIEW syscat.dbauth AS
  WITH g AS (
    SELECT d.grantee, d.authority FROM xdqhost.dbauth d
    UNION
    SELECT xdqhost.authid_of(db.datdba), a
      FROM pg_catalog.pg_database db, unnest(ARRAY['DBADM', 'DATAACCESS', 'ACCESSCTRL', 'SECADM', 'CONNECT', 'CREATETAB',
                                         'IMPLICIT_SCHEMA', 'LOAD']) a
     WHERE db.datname = current_database())
  SELECT g.grantee::varchar(128) AS grantee,
         xdqhost.authid_type(g.grantee) AS granteetype,
         (CASE WHEN bool_or(g.authority = 'DBADM') THEN 'Y' ELSE 'N' END)::char(1) AS dbadmauth,
         (CASE WHEN bool_or(g.authority = 'CREATETAB') THEN 'Y' ELSE 'N' END)::char(1) AS createtabauth,
         (CASE WHEN bool_or(g.authority = 'CONNECT') THEN 'Y' ELSE 'N' END)::char(1) AS connectauth,
         (CASE WHEN bool_or(g.authority = 'IMPLICIT_SCHEMA') THEN 'Y' ELSE 'N' END)::char(1) AS implschemaauth,
         (CASE WHEN bool_or(g.authority = 'LOAD') THEN 'Y' ELSE 'N' END)::char(1) AS loadauth,
         (CASE WHEN bool_or(g.authority = 'SECADM') THEN 'Y' ELSE 'N' END)::char(1) AS securityadmauth,
         (CASE WHEN bool_or(g.authority = 'DATAACCESS') THEN 'Y' ELSE 'N' END)::char(1) AS dataaccessauth,
         (CASE WHEN bool_or(g.authority = 'ACCESSCTRL') THEN 'Y' ELSE 'N' END)::char(1) AS accessctrlauth
    FROM g GROUP BY g.grantee;

CREATE OR REPLACE VIEW syscat.schemata AS
  SELECT xdqhost.host_name(n.nspname)::varchar(128) AS schemaname,
         xdqhost.authid_of(n.nspowner)::varchar(128) AS owner,
         xdqhost.authid_type(xdqhost.authid_of(n.nspowner)) AS ownertype,
         xdqhost.authid_of(n.nspowner)::varchar(128) AS definer
    FROM pg_catalog.pg_namespace n WHERE xdqhost.shown_schema(n.nspname);

GRANT SELECT ON ALL TABLES IN SCHEMA syscat TO PUBLIC;
GRANT SELECT ON xdqhost.relations, xdqhost.visible_routines TO PUBLIC;
