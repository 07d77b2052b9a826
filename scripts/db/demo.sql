-- A small shop, in Czech and English, to search in the demo.
create table customers (
  id int primary key,
  name nvarchar(100) not null,
  city nvarchar(60),
  email varchar(100),
  note nvarchar(400),
  created date
);
insert into customers values
  (1, 'Jana Nováková', 'Praha', 'jana.novakova@example.cz', 'Stálá zákaznice, platí převodem.', '2021-03-14'),
  (2, 'Petr Dvořák', 'Brno', 'petr.dvorak@example.cz', null, '2022-07-01'),
  (3, 'Emily Clarke', 'London', 'emily@example.co.uk', 'Prefers delivery on Fridays.', '2023-01-20'),
  (4, 'Žaneta Černá', 'Ostrava', null, 'Objednává žluťoučký kůň — plyšovou hračku.', '2023-11-05'),
  (5, 'John O''Brien', 'Dublin', 'john.obrien@example.ie', 'Asked about the 100% wool scarf.', '2024-02-29');

create table products (
  code varchar(20) primary key,
  title nvarchar(120) not null,
  description nvarchar(1000),
  price decimal(10, 2),
  in_stock int
);
insert into products values
  ('TOY-001', 'Žluťoučký kůň', 'Plyšový kůň, 30 cm, pratelný na 30 °C.', 349.00, 12),
  ('SCF-100', 'Wool scarf', '100% merino wool, hand knitted in Prague.', 890.00, 4),
  ('MUG-007', 'Hrnek „Dobré ráno“', 'Keramický hrnek, 300 ml.', 159.00, 40),
  ('BK-042', 'The Hitchhiker''s Guide', 'Paperback, English edition.', 299.00, 0);

create table orders (
  id int primary key,
  customer_id int not null,
  ordered_at datetime,
  status varchar(20),
  shipping_address nvarchar(200),
  remark nvarchar(400)
);
insert into orders values
  (1001, 1, '2024-05-02 10:15:00', 'shipped', 'Vinohradská 12, 120 00 Praha 2', 'Doručit po 16:00.'),
  (1002, 3, '2024-05-03 08:40:00', 'new', '221B Baker Street, London', 'Gift wrap, please.'),
  (1003, 4, '2024-05-04 17:05:00', 'cancelled', 'Nádražní 5, 702 00 Ostrava', 'Zákazník zrušil — kůň nebyl skladem.'),
  (1004, 5, '2024-05-06 12:00:00', 'shipped', '7 Grafton Street, Dublin', null);

create table order_items (
  order_id int,
  product_code varchar(20),
  quantity int,
  unit_price decimal(10, 2)
);
insert into order_items values (1001, 'MUG-007', 2, 159.00), (1002, 'SCF-100', 1, 890.00),
  (1003, 'TOY-001', 1, 349.00), (1004, 'BK-042', 1, 299.00);
