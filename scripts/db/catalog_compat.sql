-- The catalog objects of SQL Server that the tool queries, over MariaDB's
-- information_schema, for the current database of each session. Run once per
-- database: the views are shared, the functions (object_id, type_name,
-- collationproperty) belong to the database they are created in, which is
-- where an unqualified call finds them. The views list in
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

-- Columns with SQL Server's type ids for the types this server has a
-- counterpart of (NULL: none): its utf8mb3 char and varchar are what its SQL
-- Server mode makes of nchar and nvarchar, its double SQL Server's float, its
-- float SQL Server's real, its uuid a uniqueidentifier.
create or replace sql security invoker view sys.columns as
  select object_id, name, column_id, type_id as system_type_id, type_id as user_type_id,
         "precision", scale, collation_name
  from (select table_name as object_id, column_name as name, ordinal_position as column_id,
               numeric_precision as "precision", numeric_scale as scale, collation_name,
               case
                 when data_type = 'tinyint' then 48 when data_type = 'smallint' then 52
                 when data_type in ('mediumint', 'int') then 56 when data_type = 'bigint' then 127
                 when data_type = 'decimal' then 106
                 when data_type = 'float' then 59 when data_type = 'double' then 62
                 when data_type = 'date' then 40 when data_type = 'time' then 41
                 when data_type in ('datetime', 'timestamp') then 61
                 when data_type = 'uuid' then 36
                 when data_type = 'char' then case when character_set_name = 'utf8mb3' then 239 else 175 end
                 when data_type = 'varchar' then case when character_set_name = 'utf8mb3' then 231 else 167 end
                 when data_type in ('tinytext', 'text', 'mediumtext', 'longtext') then 35
                 when data_type = 'bit' then 104
                 when data_type = 'binary' then 173 when data_type = 'varbinary' then 165
                 when data_type in ('tinyblob', 'blob', 'mediumblob', 'longblob') then 34
               end as type_id
        from information_schema.columns
        where table_schema = database()) c
  order by object_id, column_id;

create or replace sql security invoker view sys.syscolumns as
  select name, object_id as id, collation_name as collation, column_id as colid, system_type_id as xtype,
         "precision" as prec, scale
  from sys.columns;

-- The names of the type ids above, as SQL Server spells them.
create or replace sql security invoker view sys.types as
  select 'image' as name, 34 as system_type_id, 34 as user_type_id
  union all select 'text', 35, 35 union all select 'uniqueidentifier', 36, 36
  union all select 'date', 40, 40 union all select 'time', 41, 41
  union all select 'tinyint', 48, 48 union all select 'smallint', 52, 52 union all select 'int', 56, 56
  union all select 'real', 59, 59 union all select 'datetime', 61, 61 union all select 'float', 62, 62
  union all select 'bit', 104, 104 union all select 'decimal', 106, 106 union all select 'bigint', 127, 127
  union all select 'varbinary', 165, 165 union all select 'varchar', 167, 167
  union all select 'binary', 173, 173 union all select 'char', 175, 175
  union all select 'nvarchar', 231, 231 union all select 'nchar', 239, 239;

-- Indexes: the primary key is the clustered index 1 (InnoDB clusters on it),
-- the others follow by name. Nothing here is filtered, disabled or hypothetical.
create or replace sql security invoker view sys.indexes as
  select table_name as object_id,
         row_number() over (partition by table_name order by index_name <> 'PRIMARY', index_name)
           + 1 - max(index_name = 'PRIMARY') over (partition by table_name) as index_id,
         index_name as name,
         case when index_name = 'PRIMARY' then 1 else 2 end as type,
         case when index_name = 'PRIMARY' then 1 else 0 end as is_primary_key,
         1 - non_unique as is_unique,
         0 as has_filter, 0 as is_disabled, 0 as is_hypothetical
  from information_schema.statistics
  where table_schema = database() and seq_in_index = 1;

create or replace sql security invoker view sys.index_columns as
  select i.object_id, i.index_id, s.seq_in_index as index_column_id, s.seq_in_index as key_ordinal,
         c.column_id, 0 as is_included_column
  from sys.indexes i
  join information_schema.statistics s
    on s.table_schema = database() and s.table_name = i.object_id and s.index_name = i.name
  join sys.columns c on c.object_id = s.table_name and c.name = s.column_name;

-- One partition per table, its rows InnoDB's estimate (exact for small
-- tables, sampled after ANALYZE TABLE), on the clustered index where the
-- table has a primary key, else on the heap.
create or replace sql security invoker view sys.partitions as
  select t.table_name as object_id, coalesce(i.index_id, 0) as index_id, 1 as partition_number,
         t.table_rows as "rows"
  from information_schema.tables t
  left join sys.indexes i on i.object_id = t.table_name and i.is_primary_key = 1
  where t.table_schema = database() and t.table_type = 'BASE TABLE';

-- The databases the login sees, as SQL Server names its own to leave out.
create or replace sql security invoker view sys.databases as
  select schema_name as name
  from information_schema.schemata
  where schema_name not in ('information_schema', 'mysql', 'performance_schema', 'sys')
  order by schema_name;

-- A table's id is its name: object_id hands back the same value for the same
-- table, named bare or as [schema].[table] (this database being the one schema).
create or replace function object_id(objectName varchar(512)) returns varchar(64)
  reads sql data sql security invoker
  return (select table_name from information_schema.tables
          where table_schema = database() and table_type = 'BASE TABLE'
            and objectName in (table_name, concat('[', table_schema, '].[', table_name, ']')));

create or replace function type_name(typeId int) returns varchar(128)
  reads sql data sql security invoker
  return (select name from sys.types where user_type_id = typeId);

-- The comparison options (--case-sensitive, --ignore-accents, ...): which
-- collations the server has. The one property asked is the code page, as
-- SQL Server's collationproperty gives it (65001 here for a Unicode one), NULL
-- for a name the server does not know. This list holds the uca1400 names that
-- information_schema.COLLATIONS leaves out; names compare letter case aside.
create or replace function collationproperty(collationName varchar(128), property varchar(128)) returns int
  reads sql data sql security invoker
  return (select case when property = 'CodePage' then
                   case a.character_set_name when 'latin1' then 1252 when 'latin2' then 1250 else 65001 end
                 end
          from information_schema.collation_character_set_applicability a
          where a.full_collation_name = collationName
          limit 1);
