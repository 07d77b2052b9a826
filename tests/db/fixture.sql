-- The database the tests search. Each table shows one case; the comments say which.

-- The plain case, with non-text columns beside the text ones.
create table Orders (Id int primary key, Note varchar(100), Amount decimal(10, 2), Created date);
insert into Orders values (1, 'first abc order', 10.50, '2024-01-02'), (2, null, 3.00, '2024-02-03');

-- Unicode text and a NULL-only column (never matched, not even by an empty text).
create table Customers (Id int primary key, Name nvarchar(100), City varchar(50), Poznámka text);
insert into Customers values (1, 'žluťoučký kůň', 'Praha', null), (2, 'Ann O''Neil', 'Brno', null);

-- No text column: only its column list is asked for.
create table Numbers (n int, d date, b varbinary(10));
insert into Numbers values (7, '2024-03-04', 0x0102);

-- Blanks in the table and column names, an apostrophe in a value.
create table [my table] ([first name] varchar(50), [Id] int);
insert into [my table] values ('it''s here', 1);

-- A reserved word as the table name; LIKE's own characters and a colon in a value.
create table [Order] ([Text] varchar(50));
insert into [Order] values ('100% sure_thing: yes');

-- An apostrophe in the table name, a closing bracket in the column name.
create table [we'ird] ([br]]acket] varchar(50));
insert into [we'ird] values ('odd]value');

-- A table name holding ".": its probe names a table "a" that does not exist.
create table [a.b] (c varchar(10));
insert into [a.b] values ('abc');

-- A table name that a format string would take for a directive: its probe's
-- error message echoes it.
create table [%n.x] (c varchar(10));
insert into [%n.x] values ('abc');

-- A legacy code-page column beside a Unicode one: a text outside the code page
-- (ř) cannot be compared with Old, while Note holds it.
create table Legacy (Note varchar(40) character set utf8mb4, Old varchar(40) character set latin1);
insert into Legacy values ('řeka', 'plain');

-- Text columns and no rows: their table statement answers with NULL flags,
-- which are no match, as the window's probes find none.
create table ZeroRows (Note varchar(40), Code nvarchar(10), Id int);
