-- Demo registry: two companies on one server, each in its own database.
-- Run after db/registry.sql, with the company server's address:
--   psql -v ON_ERROR_STOP=1 -v company_host=127.0.0.1 -v company_port=5433 \
--        -d <registry db> -f db/demo/registry.sql

\set ON_ERROR_STOP on
set client_encoding = 'UTF8';

begin;

insert into m_firma (nume_firma, ip, port, db_name, activ, m_site)
values ('Alfa Distributie', :'company_host', :company_port, 'tiv_demo_alfa', true, false),
       ('Beta Utilaje',     :'company_host', :company_port, 'tiv_demo_beta', true, true);

commit;
