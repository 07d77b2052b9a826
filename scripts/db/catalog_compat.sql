-- The catalog objects of SQL Server that the tool queries, over MariaDB's
-- information_schema, for the current database of each session. Run once per
-- database: the views are shared, object_id belongs to the database it is
-- created in, which is where an unqualified call finds it. The views list in
-- a fixed order so that runs repeat.
create or replace sql security invoker view sys.tables as
  select table_name as name
  from information_schema.tables
  where table_schema = database() and table_type = 'BASE TABLE'
  order by table_name;

-- A table's id is its name: object_id hands back the same value for the same table.
create or replace sql security invoker view sys.syscolumns as
  select column_name as name, table_name as id, collation_name as collation
  from information_schema.columns
  where table_schema = database()
  order by table_name, ordinal_position;

create or replace function object_id(objectName varchar(512)) returns varchar(64)
  reads sql data sql security invoker
  return (select table_name from information_schema.tables
          where table_schema = database() and table_name = objectName and table_type = 'BASE TABLE');
