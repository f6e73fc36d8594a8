-- Host scalar functions and aggregates whose PostgreSQL namesakes differ.
-- The client rewrites CHAR(x), INT(x), ... into xdqcompat.<name>_(x); AVG and
-- COUNT(*) are found here first through the search path, giving the host's
-- integer results.

-- CHAR: the host's character form of a value.
CREATE OR REPLACE FUNCTION xdqcompat.char_(x integer) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x bigint) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x smallint) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x numeric) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x double precision) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x text) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::varchar $$;
-- Dates and times in the host's ISO forms: 2024-01-31, 13.45.00,
-- 2024-01-31-13.45.00.000000.
CREATE OR REPLACE FUNCTION xdqcompat.char_(x date) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT to_char(x, 'YYYY-MM-DD')::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x time) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT to_char(x, 'HH24.MI.SS')::varchar $$;
CREATE OR REPLACE FUNCTION xdqcompat.char_(x timestamp) RETURNS varchar
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT to_char(x, 'YYYY-MM-DD-HH24.MI.SS.US')::varchar $$;

-- INT, SMALLINT, BIGINT: truncate toward zero, as the host does.
CREATE OR REPLACE FUNCTION xdqcompat.int_(x numeric) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(x)::integer $$;
CREATE OR REPLACE FUNCTION xdqcompat.int_(x double precision) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(x)::integer $$;
CREATE OR REPLACE FUNCTION xdqcompat.int_(x text) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(trim(x)::numeric)::integer $$;
CREATE OR REPLACE FUNCTION xdqcompat.int_(x integer) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x $$;
CREATE OR REPLACE FUNCTION xdqcompat.int_(x bigint) RETURNS integer
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::integer $$;
CREATE OR REPLACE FUNCTION xdqcompat.smallint_(x numeric) RETURNS smallint
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(x)::smallint $$;
CREATE OR REPLACE FUNCTION xdqcompat.smallint_(x text) RETURNS smallint
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(trim(x)::numeric)::smallint $$;
CREATE OR REPLACE FUNCTION xdqcompat.bigint_(x numeric) RETURNS bigint
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(x)::bigint $$;
CREATE OR REPLACE FUNCTION xdqcompat.bigint_(x text) RETURNS bigint
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trunc(trim(x)::numeric)::bigint $$;
CREATE OR REPLACE FUNCTION xdqcompat.double_(x numeric) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::double precision $$;
CREATE OR REPLACE FUNCTION xdqcompat.double_(x text) RETURNS double precision
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT trim(x)::double precision $$;

-- TIMESTAMP, DATE, TIME of a value; text may be in the host's form
-- (2024-01-31-13.45.00[.ffffff]) or in ISO form.
CREATE OR REPLACE FUNCTION xdqcompat.timestamp_(x text) RETURNS timestamp
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
  SELECT CASE WHEN x ~ '^\s*\d{4}-\d{2}-\d{2}-\d{2}\.\d{2}\.\d{2}'
              THEN regexp_replace(trim(x), '^(\d{4}-\d{2}-\d{2})-(\d{2})\.(\d{2})\.(\d{2})', '\1 \2:\3:\4')::timestamp
              ELSE trim(x)::timestamp END $$;
CREATE OR REPLACE FUNCTION xdqcompat.timestamp_(x timestamp) RETURNS timestamp
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x $$;
CREATE OR REPLACE FUNCTION xdqcompat.timestamp_(x date) RETURNS timestamp
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::timestamp $$;
CREATE OR REPLACE FUNCTION xdqcompat.date_(x timestamp) RETURNS date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::date $$;
CREATE OR REPLACE FUNCTION xdqcompat.date_(x text) RETURNS date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT xdqcompat.timestamp_(x)::date $$;
CREATE OR REPLACE FUNCTION xdqcompat.date_(x date) RETURNS date
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x $$;
CREATE OR REPLACE FUNCTION xdqcompat.time_(x timestamp) RETURNS time(0)
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::time(0) $$;
CREATE OR REPLACE FUNCTION xdqcompat.time_(x text) RETURNS time(0)
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT replace(trim(x), '.', ':')::time(0) $$;
CREATE OR REPLACE FUNCTION xdqcompat.time_(x time) RETURNS time(0)
  LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT x::time(0) $$;

-- AVG of integers is an integer on the host (truncated toward zero).
CREATE OR REPLACE FUNCTION xdqcompat.avg_step(s bigint[], x integer) RETURNS bigint[]
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN x IS NULL THEN s ELSE ARRAY[s[1] + x, s[2] + 1] END $$;
CREATE OR REPLACE FUNCTION xdqcompat.avg_step(s bigint[], x smallint) RETURNS bigint[]
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN x IS NULL THEN s ELSE ARRAY[s[1] + x, s[2] + 1] END $$;
CREATE OR REPLACE FUNCTION xdqcompat.avg_step(s bigint[], x bigint) RETURNS bigint[]
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN x IS NULL THEN s ELSE ARRAY[s[1] + x, s[2] + 1] END $$;
CREATE OR REPLACE FUNCTION xdqcompat.avg_int4(s bigint[]) RETURNS integer
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN s[2] = 0 THEN NULL ELSE trunc(s[1]::numeric / s[2])::integer END $$;
CREATE OR REPLACE FUNCTION xdqcompat.avg_int8(s bigint[]) RETURNS bigint
  LANGUAGE sql IMMUTABLE PARALLEL SAFE
  AS $$ SELECT CASE WHEN s[2] = 0 THEN NULL ELSE trunc(s[1]::numeric / s[2])::bigint END $$;
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
                  WHERE n.nspname = 'xdqcompat' AND p.proname = 'avg') THEN
    CREATE AGGREGATE xdqcompat.avg(integer) (SFUNC = xdqcompat.avg_step, STYPE = bigint[],
                                             FINALFUNC = xdqcompat.avg_int4, INITCOND = '{0,0}');
    CREATE AGGREGATE xdqcompat.avg(smallint) (SFUNC = xdqcompat.avg_step, STYPE = bigint[],
                                              FINALFUNC = xdqcompat.avg_int4, INITCOND = '{0,0}');
    CREATE AGGREGATE xdqcompat.avg(bigint) (SFUNC = xdqcompat.avg_step, STYPE = bigint[],
                                            FINALFUNC = xdqcompat.avg_int8, INITCOND = '{0,0}');
  END IF;
  -- COUNT(*) is an INTEGER on the host.
  IF NOT EXISTS (SELECT 1 FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
                  WHERE n.nspname = 'xdqcompat' AND p.proname = 'count') THEN
    CREATE AGGREGATE xdqcompat.count(*) (SFUNC = pg_catalog.int4inc, STYPE = integer, INITCOND = '0');
  END IF;
END $$;
