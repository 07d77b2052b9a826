-- A database where a search fails nowhere: one match at most, and no error line.
create table Notes (Id int primary key, Body varchar(100));
insert into Notes values (1, 'hello world');

-- Names that JSON must escape: a quote, a backslash, a tab, a line break.
-- In backticks: the mariadb client takes a backslash outside quotes for a
-- command of its own.
create table `Odd "name"\with	tab` (`line
break` varchar(20));
insert into `Odd "name"\with	tab` values ('xyz');
