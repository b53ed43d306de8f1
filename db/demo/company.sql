-- Demo company data: an agricultural machinery dealer with a few thousand
-- received units, pre-orders from many farms, deliveries and sales from
-- stock. Run in each demo company database after db/company.sql:
--   psql -v ON_ERROR_STOP=1 -v seed=1 -v demo_password=... \
--        -d tiv_demo_alfa -f db/demo/company.sql
-- `seed` (integer) makes the companies differ and the data repeatable;
-- `demo_password` is the sign-in password of the demo users.

\set ON_ERROR_STOP on
set client_encoding = 'UTF8';

begin;

-- random() is drawn row by row in scan order; keep that order single-threaded
-- so the same seed always gives the same data.
set local max_parallel_workers_per_gather = 0;
select setseed(mod(:seed, 1000) / 1000.0) as seeded \gset

select 700 + 150 * :seed as doc_count \gset

-- Sign-in: the application, its users and their roles.

insert into aplicatie_mob (aplicatie_mob, activ, obs)
values ('Mirtolo', true, E'Unități alocate și disponibile.\nAcces pentru echipa de vânzări.'),
       ('TivWeb', true, 'Portal web pentru parteneri'),
       ('Inventar', false, 'Înlocuit de inventarul din TivWeb');

insert into emitent (emitent, emitent_corect, este_emitent, este_operator, operator_parola,
                     functie, eu_punct_lucru, loc, em_email_adr, tel_mobil, lang,
                     rol_win, moneda, nr_zile_prezentare_doc, data_ins)
values ('ana', 'Ana Popescu', true, true, :'demo_password',
        'Agent vânzări', 'Sediu Slobozia', 'Slobozia', 'ana.popescu@example.ro', '0722 100 201', 'ro',
        'vanzari', 'RON', 30, date '2021-03-01'),
       ('ion', 'Ion Mureșan', true, true, :'demo_password',
        'Director vânzări', 'Sediu Slobozia', 'Slobozia', 'ion.muresan@example.ro', '0722 100 202', 'ro',
        'manager', 'RON', 90, date '2019-09-16'),
       ('elena', 'Elena Stănescu', true, true, :'demo_password',
        'Contabil', 'Sediu Slobozia', 'Slobozia', 'elena.stanescu@example.ro', '0722 100 203', 'ro',
        'contabilitate', 'RON', 60, date '2020-01-13');

-- Drivers and commission agents issue documents but never sign in.
insert into emitent (emitent, emitent_corect, este_emitent, este_sofer, este_comisionar,
                     proc_comisionar, functie, eu_punct_lucru, transport_mijloc, transport_nr,
                     ci_serie, ci_nr, data_ins)
select n.nume,
       n.nume,
       true,
       n.sofer,
       not n.sofer,
       case when n.sofer then null else 1 + floor(random() * 4) / 2 end,
       case when n.sofer then 'Șofer' else 'Agent comisionar' end,
       (array['Sediu Slobozia', 'Punct de lucru Fetești', 'Punct de lucru Călărași'])[1 + n.i % 3],
       case when n.sofer then 'Autocamion' end,
       case when n.sofer then format('IL-%s-TIV', 10 + n.i) end,
       'IL',
       lpad((100000 + floor(random() * 899999))::int::text, 6, '0'),
       date '2020-01-06' + n.i * 37
  from (select g.i,
               (array['Gheorghe', 'Vasile', 'Ionuț', 'Cătălin', 'Florin', 'Dănuț', 'Marian', 'Costică'])[1 + g.i % 8]
               || ' '
               || (array['Bălan', 'Răducanu', 'Țurcanu', 'Grigoraș', 'Pârvu', 'Oprișan'])[1 + g.i % 6] as nume,
               g.i % 3 <> 0 as sofer
          from generate_series(1, 12) as g(i)
         order by g.i) as n;

insert into aplicatie_mob_emitent (aplicatie_mob, emitent, rol)
values ('Mirtolo', 'ana', 'vanzari'),
       ('Mirtolo', 'ion', 'manager'),
       ('TivWeb', 'ion', 'admin'),
       ('TivWeb', 'elena', 'contabilitate');

-- Stock model.

insert into tip_document (tip_doc, denumire, intrare)
values ('NIR', 'Notă de intrare-recepție', true),
       ('DVI', 'Declarație vamală de import', true),
       ('FACT', 'Factură fiscală', false),
       ('AVIZ', 'Aviz de însoțire a mărfii', false);

-- Suppliers (ids 1..8), each with its share of the incoming documents.
create temp table t_furnizor (id_furnizor integer, partener text, localitate text, pondere integer)
    on commit drop;
insert into t_furnizor
values (1, 'AGCO România SRL', 'Ploiești', 4),
       (2, 'Claas Regional Center SRL', 'Tâncăbești', 3),
       (3, 'Väderstad România SRL', 'Otopeni', 2),
       (4, 'Horsch România SRL', 'Buftea', 1),
       (5, 'Lemken Utilaje Agricole SRL', 'Timișoara', 1),
       (6, 'Amazone Tehnică Agricolă SRL', 'Arad', 1),
       (7, 'Kuhn Maschinen România SRL', 'Brașov', 1),
       (8, 'Agrotehnica Distribuție SRL', 'Slobozia', 2);

insert into partener (id_partener, partener, cod_fiscal, localitate)
select id_furnizor, partener, 'RO' || (1000000 + id_furnizor * 7919)::text, localitate
  from t_furnizor
 order by id_furnizor;

-- Customers: farms and companies named after their localities, and a few
-- individual farmers; how many and which ones depends on the seed.
create temp table t_client on commit drop as
select row_number() over (order by c.ord) as k, c.partener, c.localitate
  from (select s.partener, s.localitate, random() as ord
          from (select format(f.forma, l.loc) as partener, l.loc as localitate, f.i * 1000 + l.j as o
                  from unnest(array['SC Agro %s SRL', 'Ferma %s', 'SC Agricola %s SA',
                                    'Cooperativa Agricolă %s', 'SC Cereale %s SRL',
                                    'Asociația Agricolă %s']) with ordinality as f(forma, i)
                 cross join unnest(array['Bărăgan', 'Țăndărei', 'Slobozia', 'Călărași', 'Fetești',
                                         'Însurăței', 'Făurei', 'Ianca', 'Urziceni', 'Lehliu-Gară',
                                         'Fundulea', 'Mărculești', 'Țicleni', 'Târgu Frumos', 'Pașcani',
                                         'Hârlău', 'Dorohoi', 'Săveni', 'Câmpia Turzii', 'Mociu',
                                         'Carei', 'Sânnicolau Mare', 'Jimbolia', 'Deta', 'Salonta',
                                         'Curtici', 'Pecica', 'Segarcea', 'Băilești', 'Calafat',
                                         'Corabia', 'Caracal', 'Roșiorii de Vede', 'Alexandria',
                                         'Zimnicea', 'Găești', 'Titu', 'Mizil', 'Râmnicu Sărat',
                                         'Tecuci', 'Bârlad', 'Negrești', 'Huși', 'Vaslui', 'Medgidia',
                                         'Hârșova', 'Babadag', 'Măcin', 'Ștefănești',
                                         'Bălcești']) with ordinality as l(loc, j)
                union all
                select format(f.forma, n.nume, p.prenume), null, 100000 + f.i * 10000 + n.j * 100 + p.k
                  from unnest(array['II %s %s', 'PFA %s %s', 'Întreprindere Familială %s %s'])
                       with ordinality as f(forma, i)
                 cross join unnest(array['Popescu', 'Ionescu', 'Mureșan', 'Dobre', 'Stănescu',
                                         'Țurcanu', 'Bălan', 'Cîrstea', 'Dumitrașcu', 'Neagu'])
                       with ordinality as n(nume, j)
                 cross join unnest(array['Ștefan', 'Ioan', 'Gheorghe', 'Mihai', 'Ilie', 'Ionuț'])
                       with ordinality as p(prenume, k)
                 order by o) as s) as c
 order by c.ord
 limit 110 + 20 * :seed;

select count(*) as client_count from t_client \gset

insert into partener (id_partener, partener, cod_fiscal, localitate)
select 8 + k, partener, 'RO' || (20000000 + k * 104729)::text, localitate
  from t_client
 order by k;

-- Articles, grouped by supplier; `nr_max` is how many pieces one incoming
-- line may carry (1 for machines, each with its own line).
create temp table t_articol (id_articol integer, id_furnizor integer, articol text, cod_model text,
                             model text, an integer, nr_max integer)
    on commit drop;
insert into t_articol
values ( 1, 1, 'Tractor Fendt 724 Vario', E'FE724G6\nMotor AGCO Power 7,5 l, 174 kW\nTransmisie Vario ML180\nCabină FendtONE', '724 Vario Gen6', 2023, 1),
       ( 2, 1, 'Tractor Fendt 936 Vario', E'FE936G7\nMotor MAN 9,0 l, 265 kW\nTransmisie Vario ML260\nSistem de ghidare VarioGuide', '936 Vario Gen7', 2024, 1),
       ( 3, 1, 'Tractor Fendt 314 Vario', E'FE314G4\nMotor AGCO Power 4,4 l, 104 kW', '314 Vario Gen4', 2022, 1),
       ( 4, 1, 'Tractor Fendt 1050 Vario', E'FE1050G3\nMotor MAN 12,4 l, 380 kW\nVarioDrive', '1050 Vario Gen3', 2024, 1),
       ( 5, 1, 'Tractor Massey Ferguson 5S.145', E'MF5S145\nDyna-6\nÎncărcător frontal pregătit', '5S.145 Dyna-6', 2023, 1),
       ( 6, 1, 'Tractor Massey Ferguson 8S.265', E'MF8S265\nDyna E-Power\nPachet Exclusive', '8S.265 Dyna E-Power', 2024, 1),
       ( 7, 1, 'Tractor Valtra T235 Versu', E'VAT235V\nTransmisie Versu\nSmartTouch', 'T235 Versu', 2023, 1),
       ( 8, 1, 'Combină Fendt Ideal 8T', E'FID8T\nHeader PowerFlow 9,2 m\nȘenile Tracks', 'Ideal 8T', 2022, 1),
       ( 9, 2, 'Combină Claas Lexion 8700', E'CL8700TT\nȘenile Terra Trac\nHeader Vario 1230\nCEMOS Automatic', 'Lexion 8700 TT', 2024, 1),
       (10, 2, 'Combină Claas Trion 660', E'CT660\nHeader Vario 930', 'Trion 660', 2023, 1),
       (11, 2, 'Tractor Claas Arion 660', E'CA660CM\nTransmisie CMATIC\nSuspensie cabină', 'Arion 660 CMATIC', 2023, 1),
       (12, 2, 'Tractor Claas Axion 870', E'CAX870\nCMATIC\nCEMOS pentru tractoare', 'Axion 870', 2024, 1),
       (13, 2, 'Presă de balotat Claas Rollant 455', E'CR455UNI\nLegare cu plasă', 'Rollant 455 Uniwrap', 2022, 1),
       (14, 2, 'Greblă Claas Liner 2900', 'CLL2900', 'Liner 2900', 2022, 1),
       (15, 2, 'Încărcător telescopic Claas Scorpion 741', E'CS741\nVARIPOWER', 'Scorpion 741', 2023, 1),
       (16, 3, 'Semănătoare Väderstad Tempo V 8', E'VTV8\nPowerShoot\nE-Control\nBuncăr dublu', 'Tempo V 8', 2023, 1),
       (17, 3, 'Semănătoare Väderstad Rapid A 600S', E'VRA600S\nSistem de fertilizare', 'Rapid A 600S', 2022, 1),
       (18, 3, 'Grapă cu discuri Väderstad Carrier 500', E'VCR500\nTăvălug cu inele', 'Carrier 500', 2023, 1),
       (19, 3, 'Cultivator Väderstad TopDown 500', 'VTD500', 'TopDown 500', 2024, 1),
       (20, 4, 'Semănătoare Horsch Maestro 12 SW', E'HMA12SW\nDistribuție 12 rânduri\nBuncăr îngrășământ 2800 l', 'Maestro 12 SW', 2024, 1),
       (21, 4, 'Semănătoare Horsch Pronto 6 DC', E'HPR6DC\nTăvălug TurboDisc', 'Pronto 6 DC', 2023, 1),
       (22, 4, 'Cultivator Horsch Terrano 6 FX', 'HTE6FX', 'Terrano 6 FX', 2022, 1),
       (23, 4, 'Mașină de erbicidat Horsch Leeb 8 AX', E'HLB8AX\nRampă 36 m\nBoomControl', 'Leeb 8 AX', 2024, 1),
       (24, 5, 'Plug reversibil Lemken Juwel 8', E'LJ8M5\n5+1 trupițe\nSiguranță hidraulică', 'Juwel 8 M V', 2023, 1),
       (25, 5, 'Plug reversibil Lemken Diamant 16', E'LD16V7\n7 trupițe', 'Diamant 16 V', 2024, 1),
       (26, 5, 'Grapă cu discuri Lemken Rubin 10', 'LRU10', 'Rubin 10/500 KUA', 2022, 1),
       (27, 5, 'Combinator Lemken Kompaktor K 600', E'LKK600\nGrapă cu colți reglabili', 'Kompaktor K 600', 2023, 1),
       (28, 6, 'Mașină de erbicidat Amazone UX 5201', E'AMZUX5201\nRampă Super-L 24 m\nAmaSwitch', 'UX 5201 Super', 2024, 1),
       (29, 6, 'Mașină de împrăștiat îngrășăminte Amazone ZA-TS 4200', E'AZATS4200\nArgus Twin\nWindControl', 'ZA-TS 4200 Ultra Hydro', 2023, 1),
       (30, 6, 'Semănătoare Amazone Cirrus 6003-2', E'ACI6003\nTăvălug cu pneuri', 'Cirrus 6003-2', 2022, 1),
       (31, 6, 'Cultivator Amazone Cenio 4000', 'ACE4000', 'Cenio 4000 Super', 2023, 1),
       (32, 7, 'Grapă rotativă Kuhn HR 4004', E'KHR4004\nLățime de lucru 4,00 m\nTăvălug packer', 'HR 4004 D', 2022, 1),
       (33, 7, 'Semănătoare Kuhn Maxima 3 TRS', E'KMX3TRS\n8 rânduri\nFertilizare localizată', 'Maxima 3 TRS', 2023, 1),
       (34, 7, 'Cositoare Kuhn GMD 3125 F', 'KGMD3125F', 'GMD 3125 F', 2024, 1),
       (35, 7, 'Vindrovner Kuhn GA 8731', 'KGA8731', 'GA 8731', 2023, 1),
       (36, 8, 'Încărcător telescopic JCB 542-70 Agri Xtra', E'JCB54270\nTransmisie DualTech VT', '542-70 Agri Xtra', 2023, 1),
       (37, 8, 'Presă de baloți mari Krone BiG Pack 1290', E'KBP1290HDP\nCuțite VC', 'BiG Pack 1290 HDP II', 2024, 1),
       (38, 8, 'Cositoare Pöttinger Novacat 352', E'PNC352ED\nCondiționer ED', 'Novacat 352 ED', 2023, 1),
       (39, 8, 'Remorcă basculantă Fliegl TMK 266', E'FTMK266\nBasculare trilaterală', 'TMK 266', 2022, 1),
       (40, 8, 'Tocător de resturi vegetale Maschio Bisonte 280', null, 'Bisonte 280', 2022, 1),
       (41, 8, 'Cap de recoltat porumb Geringhoff Horizon 8', E'GHZ8\n8 rânduri\nTocător integrat', 'Horizon Star III 8', 2023, 1),
       (42, 8, 'Anvelopă Michelin AxioBib 710/70 R42', null, 'AxioBib 710/70 R42', null, 8),
       (43, 8, 'Anvelopă Mitas HC 1000 650/85 R38', null, 'HC 1000 650/85 R38', null, 4),
       (44, 8, 'Baterie Varta Promotive 12V 225Ah', null, 'Promotive Black', null, 6);

insert into articol (id_articol, articol, cod_model, model, an)
select id_articol, articol, cod_model, model, an
  from t_articol
 order by id_articol;

-- Incoming documents, spread over three years in number order; each comes
-- from one supplier, most against a supplier order.
create temp table t_doc_r on commit drop as
select g.d,
       random() < 0.12 as import,
       random() as r_furnizor,
       1 + floor(random() * 6)::int as nr_linii,
       random() < 0.85 as are_cmd,
       15 + floor(random() * 100)::int as zile_cmd
  from generate_series(1, :doc_count) as g(d)
 order by g.d;

create temp table t_doc on commit drop as
with furnizor as (
    select id_furnizor,
           coalesce(sum(pondere) over (order by id_furnizor rows between unbounded preceding and 1 preceding), 0)::float8
               / sum(pondere) over () as lo,
           sum(pondere) over (order by id_furnizor)::float8 / sum(pondere) over () as hi
      from t_furnizor
), doc as (
    select r.d,
           date '2022-01-10' + r.d * 1050 / :doc_count as data_doc,
           case when r.import then 'DVI' else 'NIR' end as tip_doc,
           f.id_furnizor,
           r.nr_linii,
           r.are_cmd,
           r.zile_cmd
      from t_doc_r r
      join furnizor f on r.r_furnizor >= f.lo and r.r_furnizor < f.hi
)
select doc.*,
       case when tip_doc = 'DVI'
            then 'ROBV' || (40000 + 7 * row_number() over (partition by tip_doc order by d))::text
            else (1000 + row_number() over (partition by tip_doc order by d))::text
       end as nr_doc,
       (data_doc - zile_cmd) as data_cmd_f
  from doc;

insert into document (data_doc, tip_doc, nr_doc, id_partener)
select data_doc, tip_doc, nr_doc, id_furnizor
  from t_doc
 order by d;

insert into comanda_furnizor (id_cmd_f, data_cmd_f, nr_cmd_f, id_furnizor)
select d,
       data_cmd_f,
       format('CF-%s-%s', extract(year from data_cmd_f),
              lpad((row_number() over (partition by extract(year from data_cmd_f) order by data_cmd_f, d))::text, 4, '0')),
       id_furnizor
  from t_doc
 where are_cmd
 order by d;

-- Incoming lines with every random draw a line needs, in one pass.
create temp table t_linie_r on commit drop as
select x.*
  from (select d.d, s.scv,
               random() as r_articol, random() as r_cant, random() as r_cmd,
               random() as r_aloc, random() as r_partial, random() as r_livr,
               random() as r_direct, random() as r_precmd, random() as r_estim
          from t_doc d
         cross join lateral generate_series(1, d.nr_linii) as s(scv)
         order by d.d, s.scv) as x;

select count(*) as line_count from t_linie_r \gset

create temp table t_linie on commit drop as
with art as (
    select a.*,
           row_number() over (partition by id_furnizor order by id_articol) as k,
           count(*) over (partition by id_furnizor) as n
      from t_articol a
), lin as (
    select r.*,
           d.data_doc, d.tip_doc, d.nr_doc,
           a.id_articol,
           case when a.nr_max = 1 then 1 else 1 + floor(r.r_cant * a.nr_max) end::float8 as cant,
           case when d.are_cmd and r.r_cmd < 0.9 then d.d end as id_cmd_f,
           1.0 - r.d::float8 / :doc_count as vechime
      from t_linie_r r
      join t_doc d on d.d = r.d
      join art a on a.id_furnizor = d.id_furnizor and a.k = 1 + floor(r.r_articol * a.n)
)
select lin.*,
       r_aloc < 0.55 as alocat,
       -- part of a multi-piece line may stay unreserved
       case when cant > 1 and r_partial < 0.5 then greatest(1, floor(cant / 2)) else cant end as cant_alocata,
       r_aloc < 0.55 and r_livr < 0.15 + 0.75 * vechime as livrat,
       r_aloc >= 0.55 and r_direct < 0.08 + 0.40 * vechime as vandut_din_stoc,
       case when cant > 1 and r_partial >= 0.5 then ceil(cant / 2) else cant end as cant_vanduta,
       -- neighbouring lines tend to serve the same pre-order
       greatest(1, least(:line_count / 3,
                         round(r_precmd * 10 - 5 + d::float8 / :doc_count * (:line_count / 3))))::int as q
  from lin;

insert into document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant, id_cmd_f)
select data_doc, tip_doc, nr_doc, scv, id_articol, cant, id_cmd_f
  from t_linie
 order by d, scv;

-- Sales pre-orders: those that received at least one unit, dated before
-- their first unit came in, numbered in date order.
create temp table t_precmd on commit drop as
select s.q,
       s.data_min - (5 + floor(random() * 120)::int) as data_precmd,
       8 + 1 + floor(power(random(), 1.4) * :client_count)::int as id_partener
  from (select q, min(data_doc) as data_min
          from t_linie
         where alocat
         group by q
         order by q) as s;

insert into precomanda (id_precmd, data_precmd, nr_precmd, id_partener)
select q,
       data_precmd,
       'PC-' || (100 + row_number() over (order by data_precmd, q))::text,
       id_partener
  from t_precmd
 order by q;

-- Exit documents: one per pre-order for its delivered units, and one per
-- unit sold from stock without a pre-order.
create temp table t_iesire_k on commit drop as
select 'P' || lpad(q::text, 6, '0') as cheie, q, max(data_doc) as data_min
  from t_linie
 where livrat
 group by q
union all
select 'S' || lpad(d::text, 6, '0') || '-' || scv, null, data_doc
  from t_linie
 where vandut_din_stoc;

create temp table t_iesire_r on commit drop as
select k.cheie,
       k.q,
       k.data_min + case when k.q is not null then 3 + floor(k.r_zile * 30)
                         else 5 + floor(k.r_zile * 120) end::int as data_doc,
       case when k.r_tip < 0.85 then 'FACT' else 'AVIZ' end as tip_doc,
       coalesce(p.id_partener, 9 + floor(power(k.r_client, 1.4) * :client_count)::int) as id_partener
  from (select o.*, random() as r_zile, random() as r_tip, random() as r_client
          from (select * from t_iesire_k order by cheie) as o) as k
  left join t_precmd p on p.q = k.q;

create temp table t_iesire on commit drop as
select r.*,
       ((case when tip_doc = 'FACT' then 5000 else 300 end)
        + row_number() over (partition by tip_doc order by data_doc, cheie))::text as nr_doc
  from t_iesire_r r;

insert into document (data_doc, tip_doc, nr_doc, id_partener)
select data_doc, tip_doc, nr_doc, id_partener
  from t_iesire
 order by data_doc, tip_doc, nr_doc;

create temp table t_iesire_linie on commit drop as
select l.d, l.scv as scv_i, l.data_doc as data_doc_i, l.tip_doc as tip_doc_i, l.nr_doc as nr_doc_i,
       l.id_articol,
       case when l.livrat then l.cant_alocata else l.cant_vanduta end as cant,
       e.data_doc, e.tip_doc, e.nr_doc,
       row_number() over (partition by e.cheie order by l.d, l.scv)::int as scv
  from t_linie l
  join t_iesire e
    on e.cheie = case when l.livrat then 'P' || lpad(l.q::text, 6, '0')
                      else 'S' || lpad(l.d::text, 6, '0') || '-' || l.scv end
 where l.livrat or l.vandut_din_stoc;

insert into document_linie (data_doc, tip_doc, nr_doc, scv, id_articol, cant,
                            data_doc_i, tip_doc_i, nr_doc_i, scv_i)
select data_doc, tip_doc, nr_doc, scv, id_articol, cant, data_doc_i, tip_doc_i, nr_doc_i, scv_i
  from t_iesire_linie
 order by data_doc, tip_doc, nr_doc, scv;

-- Allocations; delivered ones carry their exit line, and their estimated
-- date sits around the actual delivery.
insert into alocare (id_precmd, data_doc, tip_doc, nr_doc, scv, cant, data_livr_estim,
                     data_doc_e, tip_doc_e, nr_doc_e, scv_e)
select l.q,
       l.data_doc, l.tip_doc, l.nr_doc, l.scv,
       l.cant_alocata,
       case when e.data_doc is not null then e.data_doc + (floor(l.r_estim * 21)::int - 10)
            when l.r_estim < 0.12 then null
            else l.data_doc + (7 + floor(l.r_estim * 60)::int)
       end,
       e.data_doc, e.tip_doc, e.nr_doc, e.scv
  from t_linie l
  left join t_iesire_linie e on e.d = l.d and e.scv_i = l.scv and l.livrat
 where l.alocat
 order by l.d, l.scv;

-- Explicit ids were given above; move the identity sequences past them.
do $$
begin
  perform setval(pg_get_serial_sequence('partener', 'id_partener'), max(id_partener)) from partener;
  perform setval(pg_get_serial_sequence('articol', 'id_articol'), max(id_articol)) from articol;
  perform setval(pg_get_serial_sequence('comanda_furnizor', 'id_cmd_f'), max(id_cmd_f)) from comanda_furnizor;
  perform setval(pg_get_serial_sequence('precomanda', 'id_precmd'), max(id_precmd)) from precomanda;
end
$$;

commit;

analyze;
