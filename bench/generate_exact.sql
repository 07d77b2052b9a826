-- A benchmark database for whole values (-x): the table codes of ROWS rows,
-- whose text column has an index, each value "code " and its row number.
-- The mariadb client sets @rows.
create table codes (id int primary key, code varchar(40) not null);
set @sql = concat('insert into codes select seq, concat(''code '', seq) from seq_1_to_', @rows);
prepare statement from @sql;
execute statement;
deallocate prepare statement;
create index codes_code on codes (code);
