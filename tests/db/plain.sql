-- A database where a search fails nowhere: one match at most, and no error line.
create table Notes (Id int primary key, Body varchar(100));
insert into Notes values (1, 'hello world');
