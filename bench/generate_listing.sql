-- A listing benchmark database: @tables small tables t00001... of two text
-- columns and three rows, "needle" in one row of t00001. The mariadb client
-- sets @tables.
delimiter //
create procedure generate_listing(tables int)
begin
  declare t int default 1;
  while t <= tables do
    set @name = concat('t', lpad(t, 5, '0'));
    set @sql = concat('create table ', @name, ' (id int primary key, a varchar(40), b varchar(40))');
    prepare statement from @sql; execute statement; deallocate prepare statement;
    set @sql = concat('insert into ', @name, ' values (1, ''a1'', ''b1''), (2, ''a2'', ''b2''), (3, ''',
                      if(t = 1, 'the needle', 'a3'), ''', ''b3'')');
    prepare statement from @sql; execute statement; deallocate prepare statement;
    set t = t + 1;
  end while;
end //
delimiter ;
call generate_listing(@tables);
drop procedure generate_listing;
