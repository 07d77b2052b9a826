-- A database where a search fails nowhere: one match at most, and no error line.
create table Notes (Id int primary key, Body varchar(100));
insert into Notes values (1, 'hello world');

-- Names that JSON must escape: a quote, a backslash, a tab, a line break.
-- In backticks: the mariadb client takes a backslash outside quotes for a
-- command of its own.
create table `Odd "name"\with	tab` (`line
break` varchar(20));
insert into `Odd "name"\with	tab` values ('xyz');

-- Wider than one table statement may name: 250 text columns beside a number,
-- "needle" in the 1st, the 101st and the 250th (latin1: InnoDB's row limit).
delimiter //
create procedure make_wide()
begin
  declare c int default 1;
  set @definitions = 'Id int';
  while c <= 250 do
    set @definitions = concat(@definitions, ', c', lpad(c, 3, '0'), ' varchar(20) character set latin1');
    set c = c + 1;
  end while;
  set @statement = concat('create table Wide (', @definitions, ')');
  prepare made from @statement;
  execute made;
  deallocate prepare made;
end //
delimiter ;
call make_wide();
drop procedure make_wide;
insert into Wide (Id, c001, c101, c250) values (1, 'needle 1', 'needle 101', 'needle 250');

-- One value a column, for the text as typed (-F): LIKE's own characters, the
-- escape character, a backslash (MariaDB's LIKE escape) and near misses.
create table Wildcards (Percentage varchar(20), Number varchar(20), Underscore varchar(20), Letters varchar(20),
  Bracket varchar(20), Bang varchar(20), Backslash varchar(20));
insert into Wildcards values ('100%', 'SCF-100', 'a_c', 'xabc', 'a[x]', 'wow!', 'C:\temp');
