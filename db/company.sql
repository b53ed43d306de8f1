-- Company database: the sign-in tables, a small stock model (articles,
-- partners, documents and their lines, sales pre-orders, supplier orders,
-- allocations of received units to pre-orders) and the two views the unit
-- lists read.
--
-- Load into an empty UTF-8 database, once per company:
--   psql -v ON_ERROR_STOP=1 -d <company db> -f db/company.sql
-- The role `tiv` must exist already (the scripts create it); it gets SELECT
-- only, because the client never writes.
--
-- How a unit moves: an incoming document (NIR, DVI) brings it in on a line
-- identified by (data_doc, tip_doc, nr_doc, scv), usually against a supplier
-- order. A line may be allocated to one sales pre-order, and the allocation
-- records the exit document line once the unit is delivered. Units can also
-- leave without a pre-order (sold from stock): such an exit line points back
-- at the incoming line it takes from.

\set ON_ERROR_STOP on
set client_encoding = 'UTF8';

begin;

-- Users, operators and other issuers of documents. The column order is
-- fixed: other programs read this table with `select *`.
create table emitent (
  emitent                       varchar(100) not null,
  emitent_corect                varchar(100),
  este_emitent                  boolean      not null default false,
  este_operator                 boolean      not null default false,
  este_comisionar               boolean      not null default false,
  este_sofer                    boolean      not null default false,
  operator_parola               varchar(256),
  cod_casier_pos                varchar(10),
  banca_eu_default              varchar(100),
  cont_banca_eu_default         varchar(28),
  casa                          varchar(50),
  moneda                        varchar(3),
  magazie_sursa_default         varchar(5),
  magazie_dest_default          varchar(5),
  functie                       varchar(30),
  eu_punct_lucru                varchar(50)  not null default 'Sediu',
  com_int                       varchar(25),
  loc                           varchar(25),
  nr_obiect                     varchar(20),
  ci_nume                       varchar(30),
  ci_serie                      varchar(3),
  ci_nr                         varchar(25),
  ci_data_elib                  date,
  ci_elib                       varchar(25),
  cnp                           varchar(25),
  transport_mijloc              varchar(25),
  transport_nr                  varchar(25),
  da_nu_schimbare_pl            boolean      not null default false,
  da_nu_adaugare_partener       boolean      not null default false,
  da_nu_adaugare_articol        boolean      not null default false,
  da_nu_acces_la_politica_pret  boolean      not null default false,
  da_nu_modif_data_listare      boolean      not null default false,
  da_nu_acces_limita_creditare  boolean      not null default false,
  prez_of_stoc_fact_cl          boolean      not null default false,
  prez_of_stoc_av_exp           boolean      not null default false,
  prez_of_stoc_bte              boolean      not null default false,
  prez_of_stoc_bc               boolean      not null default false,
  pret_fact_cl_cu_tva           boolean      not null default false,
  da_nu_fact_pe_calc            boolean      not null default false,
  da_nu_modif_nr_fact_pe_calc   boolean      not null default false,
  da_nu_fact_autocopy           boolean      not null default false,
  da_nu_aviz_autocopy           boolean      not null default false,
  da_nu_modif_data_livrare      boolean      not null default false,
  nr_zile_prezentare_doc        integer,
  data_ins                      date         not null default current_date,
  da_nu_fact_ci_rosu            boolean,
  em_email_adr                  varchar(50),
  tel_fix                       varchar(30),
  tel_mobil                     varchar(30),
  proc_comisionar               double precision,
  em_outgoing_email_server      varchar(50),
  em_outgoing_email_port        integer,
  em_outgoing_email_secure      boolean      not null default false,
  em_outgoing_email_user        varchar(50),
  em_outgoing_email_psw         varchar(50),
  em_outlook                    boolean      not null default false,
  lang                          varchar(15),
  rol_web                       varchar(25),
  rol_win                       varchar(25),
  web_theme                     varchar(25),
  discontinued                  boolean      not null default false,
  data_export                   timestamp,
  data_import                   timestamp,
  vede_pret_stoc                boolean,
  da_nu_generare_op             boolean      not null default false,
  constraint emitent_pk primary key (emitent)
);

-- Applications that may be enabled for this company. Names are compared
-- case-insensitively by the programs, hence the unique index on lower().
create table aplicatie_mob (
  aplicatie_mob varchar(100) not null,
  activ         boolean      not null default true,
  obs           text,
  constraint aplicatie_mob_pk primary key (aplicatie_mob)
);
create unique index aplicatie_mob_lower_ux on aplicatie_mob (lower(aplicatie_mob));

-- Which user may use which application, and in which role. The application
-- name is matched case-insensitively, so it carries no foreign key.
create table aplicatie_mob_emitent (
  aplicatie_mob varchar(100) not null,
  emitent       varchar(100) not null,
  rol           text,
  constraint aplicatie_mob_emitent_pk primary key (aplicatie_mob, emitent),
  constraint aplicatie_mob_emitent_emitent_fk foreign key (emitent)
    references emitent (emitent) on update cascade on delete cascade
);

create table partener (
  id_partener integer      generated by default as identity,
  partener    varchar(100) not null,
  cod_fiscal  varchar(20),
  localitate  varchar(50),
  constraint partener_pk primary key (id_partener),
  constraint partener_ux unique (partener)
);

create table articol (
  id_articol integer      generated by default as identity,
  articol    varchar(200) not null,
  -- Manufacturer code on the first line, then one line per configured
  -- option; printed as-is on offers.
  cod_model  text,
  model      varchar(200),
  an         integer,
  um         varchar(5)   not null default 'buc',
  constraint articol_pk primary key (id_articol),
  constraint articol_ux unique (articol),
  constraint articol_an_ck check (an between 1950 and 2100)
);

create table tip_document (
  tip_doc  varchar(7)   not null,
  denumire varchar(100) not null,
  -- True for documents that bring units into stock.
  intrare  boolean      not null,
  constraint tip_document_pk primary key (tip_doc)
);

create table document (
  data_doc    date        not null,
  tip_doc     varchar(7)  not null,
  nr_doc      varchar(15) not null,
  id_partener integer,
  constraint document_pk primary key (data_doc, tip_doc, nr_doc),
  constraint document_tip_fk foreign key (tip_doc) references tip_document (tip_doc),
  constraint document_partener_fk foreign key (id_partener) references partener (id_partener)
);

create table comanda_furnizor (
  id_cmd_f    integer     generated by default as identity,
  data_cmd_f  date        not null,
  nr_cmd_f    varchar(15) not null,
  id_furnizor integer     not null,
  constraint comanda_furnizor_pk primary key (id_cmd_f),
  constraint comanda_furnizor_ux unique (data_cmd_f, nr_cmd_f),
  constraint comanda_furnizor_partener_fk foreign key (id_furnizor) references partener (id_partener)
);

create table document_linie (
  data_doc   date             not null,
  tip_doc    varchar(7)       not null,
  nr_doc     varchar(15)      not null,
  scv        integer          not null,
  id_articol integer          not null,
  cant       double precision not null,
  -- Incoming lines: the supplier order the units were received against.
  id_cmd_f   integer,
  -- Exit lines: the incoming line whose units leave (all four set or none).
  data_doc_i date,
  tip_doc_i  varchar(7),
  nr_doc_i   varchar(15),
  scv_i      integer,
  constraint document_linie_pk primary key (data_doc, tip_doc, nr_doc, scv),
  constraint document_linie_document_fk foreign key (data_doc, tip_doc, nr_doc)
    references document (data_doc, tip_doc, nr_doc),
  constraint document_linie_articol_fk foreign key (id_articol) references articol (id_articol),
  constraint document_linie_cmd_f_fk foreign key (id_cmd_f) references comanda_furnizor (id_cmd_f),
  constraint document_linie_intrare_fk foreign key (data_doc_i, tip_doc_i, nr_doc_i, scv_i)
    references document_linie (data_doc, tip_doc, nr_doc, scv) match full,
  constraint document_linie_cant_ck check (cant > 0)
);
create index document_linie_intrare_ix on document_linie (data_doc_i, tip_doc_i, nr_doc_i, scv_i)
    where data_doc_i is not null;

-- Sales pre-orders.
create table precomanda (
  id_precmd   integer     generated by default as identity,
  data_precmd date        not null,
  nr_precmd   varchar(15) not null,
  id_partener integer     not null,
  constraint precomanda_pk primary key (id_precmd),
  constraint precomanda_ux unique (data_precmd, nr_precmd),
  constraint precomanda_partener_fk foreign key (id_partener) references partener (id_partener)
);

-- A received unit line reserved for a pre-order. One allocation per line, so
-- a line has at most one partner; the exit group is set once the unit has
-- been delivered, and that exit line also points back at the incoming line.
create table alocare (
  id_alocare      integer          generated by default as identity,
  id_precmd       integer          not null,
  data_doc        date             not null,
  tip_doc         varchar(7)       not null,
  nr_doc          varchar(15)      not null,
  scv             integer          not null,
  cant            double precision not null,
  data_livr_estim date,
  data_doc_e      date,
  tip_doc_e       varchar(7),
  nr_doc_e        varchar(15),
  scv_e           integer,
  constraint alocare_pk primary key (id_alocare),
  constraint alocare_linie_ux unique (data_doc, tip_doc, nr_doc, scv),
  constraint alocare_precomanda_fk foreign key (id_precmd) references precomanda (id_precmd),
  constraint alocare_intrare_fk foreign key (data_doc, tip_doc, nr_doc, scv)
    references document_linie (data_doc, tip_doc, nr_doc, scv),
  constraint alocare_iesire_fk foreign key (data_doc_e, tip_doc_e, nr_doc_e, scv_e)
    references document_linie (data_doc, tip_doc, nr_doc, scv) match full,
  constraint alocare_cant_ck check (cant > 0)
);
create index alocare_precmd_ix on alocare (id_precmd);

-- Units allocated to sales pre-orders: one row per allocation, with the
-- incoming document group and, once delivered, the exit group (suffix _e).
create view view_e_alocare as
select p.data_precmd,
       p.nr_precmd,
       pa.partener,
       cf.data_cmd_f,
       cf.nr_cmd_f,
       ar.model,
       ar.an,
       a.data_livr_estim,
       ar.articol,
       ar.cod_model,
       a.data_doc,
       a.tip_doc,
       a.nr_doc,
       a.scv,
       a.data_doc_e,
       a.tip_doc_e,
       a.nr_doc_e,
       a.scv_e,
       a.cant
  from alocare a
  join precomanda p on p.id_precmd = a.id_precmd
  join partener pa on pa.id_partener = p.id_partener
  join document_linie l
    on (l.data_doc, l.tip_doc, l.nr_doc, l.scv) = (a.data_doc, a.tip_doc, a.nr_doc, a.scv)
  join articol ar on ar.id_articol = l.id_articol
  left join comanda_furnizor cf on cf.id_cmd_f = l.id_cmd_f;

-- Incoming unit lines: one row per line of an incoming document. The balance
-- is the quantity received less what has left (exit lines taking from it)
-- and less what is reserved for a pre-order but not delivered yet (a
-- delivered allocation is already counted by its exit line). `partener` is
-- the partner of the line's allocation, NULL when it has none.
create view view_intrari_unitati as
select l.data_doc,
       l.tip_doc,
       l.nr_doc,
       l.scv,
       ar.articol,
       l.cant,
       (l.cant
        - coalesce(ies.cant, 0)
        - coalesce(case when a.data_doc_e is null then a.cant end, 0))::double precision as cant_sold,
       pa.partener,
       ar.cod_model
  from document_linie l
  join tip_document t on t.tip_doc = l.tip_doc and t.intrare
  join articol ar on ar.id_articol = l.id_articol
  left join alocare a
    on (a.data_doc, a.tip_doc, a.nr_doc, a.scv) = (l.data_doc, l.tip_doc, l.nr_doc, l.scv)
  left join precomanda p on p.id_precmd = a.id_precmd
  left join partener pa on pa.id_partener = p.id_partener
  left join (select data_doc_i, tip_doc_i, nr_doc_i, scv_i, sum(cant) as cant
               from document_linie
              where data_doc_i is not null
              group by data_doc_i, tip_doc_i, nr_doc_i, scv_i) ies
    on (ies.data_doc_i, ies.tip_doc_i, ies.nr_doc_i, ies.scv_i) = (l.data_doc, l.tip_doc, l.nr_doc, l.scv);

-- The client's account reads and never writes.
grant select on all tables in schema public to tiv;

commit;
