-- The catalog objects of SQL Server that the tool queries, over MariaDB's
-- information_schema, for the current database of each session. Run once per
-- database: the views are shared, object_id belongs to the database it is
-- created in, which is where an unqualified call finds it. The views list in
-- a fixed order so that runs repeat. MariaDB's schema is its database: each
-- database is the one schema of its tables, and a table's id is its name.
create or replace sql security invoker view sys.tables as
  select table_name as name, table_name as object_id, table_schema as schema_id
  from information_schema.tables
  where table_schema = database() and table_type = 'BASE TABLE'
  order by table_name;

create or replace sql security invoker view sys.views as
  select table_name as name, table_name as object_id, table_schema as schema_id
  from information_schema.tables
  where table_schema = database() and table_type = 'VIEW'
  order by table_name;

create or replace sql security invoker view sys.schemas as
  select database() as name, database() as schema_id;

create or replace sql security invoker view sys.syscolumns as
  select column_name as name, table_name as id, collation_name as collation, ordinal_position as colid
  from information_schema.columns
  where table_schema = database()
  order by table_name, ordinal_position;

-- The databases the login sees, as SQL Server names its own to leave out.
create or replace sql security invoker view sys.databases as
  select schema_name as name
  from information_schema.schemata
  where schema_name not in ('information_schema', 'mysql', 'performance_schema', 'sys')
  order by schema_name;

-- A table's id is its name: object_id hands back the same value for the same table.
create or replace function object_id(objectName varchar(512)) returns varchar(64)
  reads sql data sql security invoker
  return (select table_name from information_schema.tables
          where table_schema = database() and table_name = objectName and table_type = 'BASE TABLE');
