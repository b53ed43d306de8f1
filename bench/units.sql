-- The rows the two unit lists read, as tables behind views of the same names and column types
-- as db/company.sql's, filled with :n incoming unit lines shaped like a machinery dealer's stock:
--   384 articles named "<kind> <brand> <number>", 8 kinds, so a filter on the first word keeps
--   about an eighth of the rows; 300 partners;
--   a model code of three lines that differs from row to row;
--   documents of one or two lines, numbered and dated in order over five years;
--   a third of the lines free (no partner), nine in ten of those still in stock: the
--   available-units list shows 0.3 * :n rows;
--   the other two thirds reserved for pre-orders: the allocated-units list's rows (made only
--   when :alocare is 1, for the allocated list's benchmark).
--   psql -v ON_ERROR_STOP=1 -v n=1000000 -v alocare=0 -d <db> -f bench/units.sql
-- The company schema's joins are left out on purpose: the benchmark weighs the client against
-- a COPY of the same text, and a server busy joining would hide the client's share.
-- Every value is made from the line's number: one INSERT ... SELECT per table, no round trip
-- per row.

\set ON_ERROR_STOP on
set client_encoding = 'UTF8';

create table intrari_unitati (
  data_doc  date             not null,
  tip_doc   varchar(7)       not null,
  nr_doc    varchar(15)      not null,
  scv       integer          not null,
  articol   varchar(200)     not null,
  cant      double precision not null,
  cant_sold double precision,
  partener  varchar(100),
  cod_model text
);
create view view_intrari_unitati as select * from intrari_unitati;

create table e_alocare (
  data_precmd     date             not null,
  nr_precmd       varchar(15)      not null,
  partener        varchar(100)     not null,
  data_cmd_f      date,
  nr_cmd_f        varchar(15),
  model           varchar(200),
  an              integer,
  data_livr_estim date,
  articol         varchar(200)     not null,
  cod_model       text,
  data_doc        date             not null,
  tip_doc         varchar(7)       not null,
  nr_doc          varchar(15)      not null,
  scv             integer          not null,
  data_doc_e      date,
  tip_doc_e       varchar(7),
  nr_doc_e        varchar(15),
  scv_e           integer,
  cant            double precision not null
);
create view view_e_alocare as select * from e_alocare;

create temporary table article as
select a,
       kind || ' ' || brand || ' ' || number as articol,
       brand || ' ' || number as model,
       2015 + a % 10 as an
  from generate_series(0, 383) a,
       lateral (select (array['Tractor', 'Semănătoare', 'Combină', 'Plug', 'Grapă', 'Presă', 'Remorcă',
                              'Cultivator'])[1 + a % 8] as kind,
                       (array['Fendt', 'John Deere', 'Claas', 'Väderstad', 'Kuhn', 'Lemken', 'Horsch',
                              'Case IH'])[1 + a / 8 % 8] as brand,
                       (120 + 45 * (a / 64) + 7 * (a % 8))::text as number) names;

create temporary table partner as
select p,
       (array['SC Agro', 'Ferma', 'Cereal', 'Cooperativa Agricolă', 'Agricola'])[1 + p % 5] || ' '
         || (array['Bărăgan', 'Țăndărei', 'Câmpia Turzii', 'Holdă Bună', 'Însurăței', 'Șoimul'])[1 + p % 6]
         || ' ' || p || ' SRL' as partener
  from generate_series(0, 299) p;

-- Line g sits on document g - g / 4 (every fourth line is the second of its document). The
-- model code's first line is a permutation of g (an odd multiplier modulo 2^32): distinct on
-- every row, in no order. Lines with g % 3 = 0 are free.
select :n - :n / 4 as documents \gset
create temporary view line as
select g,
       date '2020-01-01' + (d::bigint * 1826 / (:documents + 1))::integer as data_doc,
       case when d % 7 = 0 then 'DVI' else 'NIR' end as tip_doc,
       d::text as nr_doc,
       case when g % 4 = 0 then 2 else 1 end as scv,
       (hashint4(g) & 2147483647) % 384 as a,
       (1 + g % 4)::double precision as cant,
       case when g % 3 <> 0 then (hashint4(g / 6) & 2147483647) % 300 end as p,
       'Cod ' || upper(to_hex((g::bigint * 2654435761) % 4294967296)) || E'\nSerie ' || (g % 97)
         || E'\nAn ' || (2018 + g % 7) as cod_model
  from generate_series(1, :n) g, lateral (select g - g / 4 as d) doc;

insert into intrari_unitati
select l.data_doc, l.tip_doc, l.nr_doc, l.scv, article.articol, l.cant,
       case when l.p is not null then 0            -- reserved: nothing left for others
            when l.g % 10 = 0 then 0                -- sold from stock
            when l.g % 10 = 5 then l.cant - 1       -- one unit of it sold
            else l.cant end,
       partner.partener,
       l.cod_model
  from line l
  join article on article.a = l.a
  left join partner on partner.p = l.p;

-- Reserved lines, about four to a pre-order; a quarter of them delivered.
insert into e_alocare
select date '2020-02-01' + (l.g::bigint * 1826 / (:n + 1))::integer,
       'PC-' || (l.g / 6),
       partner.partener,
       case when l.g % 9 <> 0 then l.data_doc - 20 end,
       case when l.g % 9 <> 0 then 'CF-' || (l.g / 500) end,
       article.model,
       article.an,
       case when l.g % 5 <> 0 then l.data_doc + 60 end,
       article.articol,
       l.cod_model,
       l.data_doc, l.tip_doc, l.nr_doc, l.scv,
       case when l.g % 4 = 1 then l.data_doc + 45 end,
       case when l.g % 4 = 1 then 'FACT' end,
       case when l.g % 4 = 1 then 'F' || l.g end,
       case when l.g % 4 = 1 then 1 end,
       l.cant
  from line l
  join article on article.a = l.a
  join partner on partner.p = l.p
 where :alocare = 1;

-- Hint bits set and statistics made once here, so that no measured read pays for them.
vacuum (analyze) intrari_unitati, e_alocare;
