-- The database of the tests of a match's rows, keys, whole values, several
-- texts and big tables left out (tabuscan_rows in server.tsql on the T-SQL
-- engine), reached as --database rows. Each table shows one case; the
-- comments say which.

-- A key of one column; values equal to, longer and shorter than "Praha", one
-- with trailing blanks (equal as SQL Server compares), and other letter case.
create table Towns (Id int primary key, Name varchar(40));
insert into Towns values (1, 'Praha'), (2, 'Prahanova'), (3, 'Prah'), (4, 'Brno'), (5, 'Stará Praha'), (6, 'PRAHA');

-- A key of two columns, in an order other than the columns' own.
create table Visits (City varchar(20), Day int, Note nvarchar(40), primary key (Day, City));
insert into Visits values ('Praha', 2, N'Praha again'), ('Brno', 1, N'via Praha'), ('Praha', 1, N'Praha first');

-- No primary key: two unique indexes, the one of fewer columns is the key.
create table Codes (A int not null, B int not null, Code varchar(10) not null, Label varchar(40),
  unique key pair (A, B), unique key single (Code));
insert into Codes values (1, 1, 'P-1', 'Praha'), (1, 2, 'B-1', 'Brno');

-- A key column named with a letter outside any code page.
create table Faktury ([čís] int primary key, [Poznámka] nvarchar(40));
insert into Faktury values (7, N'Praha');

-- Control characters in a key and in a value: a row shows them as
-- --show-value shows a value.
create table Notes (Code varchar(10) primary key, Note varchar(40));
insert into Notes values (concat('a', char(9), 'b'), concat('Praha', char(13), char(10), 'line two'));

-- No key at all: the rows come without one.
create table Loose (Label varchar(40));
insert into Loose values ('Praha'), ('Praha');

-- Long text, which SQL Server compares with LIKE alone.
create table Documents (Id int primary key, Body text);
insert into Documents values (1, 'Praha'), (2, 'Praha is here');

-- More rows than the tests let a search read: it must not be read.
create table Big (Id int primary key, Body varchar(40));
insert into Big select seq, concat('Praha ', seq) from seq_1_to_5000;
