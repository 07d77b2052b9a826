-- A benchmark database: TABLES tables of COLUMNS text columns and ROWS rows
-- each, none holding the search texts "needle" and "haystack" (the values are
-- digits and hexadecimal), and the table hits whose one text column holds
-- "needle" in MATCHES rows. The mariadb client sets the four variables.
delimiter //
create procedure generate_bench(tables int, columns int, rows_per_table int, matches int)
begin
  declare t int default 1;
  declare c int;
  set @definitions = '', @values = '';
  set c = 1;
  while c <= columns do
    set @definitions = concat(@definitions, ', c', c, ' varchar(40)');
    set @values = concat(@values, ', concat(''v'', ', c, ', ''-'', seq, left(md5(seq + ', c, '), 12))');
    set c = c + 1;
  end while;
  while t <= tables do
    set @name = concat('t', lpad(t, 3, '0'));
    set @sql = concat('create table ', @name, ' (id int primary key, amount int', @definitions, ')');
    prepare statement from @sql; execute statement; deallocate prepare statement;
    set @sql = concat('insert into ', @name, ' select seq, seq', @values, ' from seq_1_to_', rows_per_table);
    prepare statement from @sql; execute statement; deallocate prepare statement;
    set t = t + 1;
  end while;
  create table hits (id int primary key, body varchar(40));
  set @sql = concat('insert into hits select seq, concat(''row '', seq, '' holds the needle'') from seq_1_to_', matches);
  prepare statement from @sql; execute statement; deallocate prepare statement;
end //
delimiter ;
call generate_bench(@tables, @columns, @rows_per_table, @matches);
drop procedure generate_bench;
