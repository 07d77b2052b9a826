-- A column of each kind this server has and of each sensitivity, for --types
-- and the comparison options: the T-SQL engine's dbo.Kinds (tests/db/server.tsql)
-- as far as MariaDB goes. No money, datetime2, smalldatetime, datetimeoffset or
-- xml; its double is SQL Server's float (its float, a 4-byte one, compares
-- 0.1 as no value equal, and is left out); tinyint is unsigned as SQL Server's.
-- The text columns take collations whose names say case and accents, with
-- variants on this server; Vc takes the server's default, whose name says
-- nothing of accents.
create table Kinds (Id int primary key,
  Ti tinyint unsigned, Si smallint, I int, Bi bigint, De decimal(12, 2), Nu decimal(38, 10), Fl double,
  G uuid,
  D date, T time, Dt datetime(3),
  Ci varchar(40) collate utf8mb4_uca1400_as_ci, Cs varchar(40) collate utf8mb4_uca1400_as_cs,
  Ai varchar(40) collate utf8mb4_uca1400_ai_ci, Bin varchar(40) collate utf8mb4_bin, Vc varchar(40));
-- 1: 4711 in every number, a GUID, a day at 10:20:30, Praha and kůň as typed.
insert into Kinds values (1, 200, 4711, 4711, 4711, 4711, 4711, 4711, '6F9619FF-8B86-D011-B42D-00C04FC964FF',
  '2024-05-17', '10:20:30', '2024-05-17 10:20:30.123', 'Praha', 'Praha', 'kůň', 'Kůň', 'Praha');
-- 2: numbers near 4711 that are not it, the same in upper case and without accents.
insert into Kinds values (2, 47, 4710, 47110, 47110, 4711.25, 4711.25, 4711.25, 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11',
  '2023-01-02', '08:00:00', '2023-01-02 08:00:00', 'PRAHA', 'PRAHA', 'kun', 'KŮŇ', 'PRAHA');
-- 3: small numbers and a large one, and nothing else.
insert into Kinds (Id, Ti, Si, I, Bi, De, Nu, Fl) values (3, 0, -3, -3, 99999999999, 0.1, 0.1, 0.1);
