-- A benchmark database of one table, ids: @rows ids, an int primary key and
-- the same number's digits in a varchar column, for an id searched by value
-- (--types number, the key's index seeks it) beside its text searched with
-- LIKE (a scan). The mariadb client sets @rows.
create table ids (id int primary key, id_text varchar(12));
set @sql = concat('insert into ids select seq, seq from seq_1_to_', @rows);
prepare statement from @sql;
execute statement;
deallocate prepare statement;
