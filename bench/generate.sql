-- The benchmark database: TABLES tables of 8 text columns and ROWS rows each,
-- none holding the search text "needle", and the table hits whose one text
-- column holds it in MATCHES rows. The mariadb client sets the three variables.
delimiter //
create procedure generate_bench(tables int, rows_per_table int, matches int)
begin
  declare t int default 1;
  while t <= tables do
    set @name = concat('t', lpad(t, 3, '0'));
    set @sql = concat('create table ', @name, ' (id int primary key, amount int',
                      ', c1 varchar(40), c2 varchar(40), c3 varchar(40), c4 varchar(40)',
                      ', c5 varchar(40), c6 varchar(40), c7 varchar(40), c8 varchar(40))');
    prepare statement from @sql; execute statement; deallocate prepare statement;
    set @sql = concat('insert into ', @name, ' select seq, seq',
                      ', concat(''a'', seq, left(md5(seq), 12)), concat(''b'', seq, left(md5(seq + 1), 12))',
                      ', concat(''c'', seq, left(md5(seq + 2), 12)), concat(''d'', seq, left(md5(seq + 3), 12))',
                      ', concat(''e'', seq, left(md5(seq + 4), 12)), concat(''f'', seq, left(md5(seq + 5), 12))',
                      ', concat(''g'', seq, left(md5(seq + 6), 12)), concat(''h'', seq, left(md5(seq + 7), 12))',
                      ' from seq_1_to_', rows_per_table);
    prepare statement from @sql; execute statement; deallocate prepare statement;
    set t = t + 1;
  end while;
  create table hits (id int primary key, body varchar(40));
  set @sql = concat('insert into hits select seq, concat(''row '', seq, '' holds the needle'') from seq_1_to_', matches);
  prepare statement from @sql; execute statement; deallocate prepare statement;
end //
delimiter ;
call generate_bench(@tables, @rows_per_table, @matches);
drop procedure generate_bench;
