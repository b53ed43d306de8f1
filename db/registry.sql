-- Registry database: one row per company, naming the server, port and
-- database that hold the company's data. Sign-in reads it by exact company
-- name; `activ` and `m_site` are kept for the other programs that share it.
--
-- Load into an empty UTF-8 database:
--   psql -v ON_ERROR_STOP=1 -d <registry db> -f db/registry.sql
-- The role `tiv` must exist already (the scripts create it).

\set ON_ERROR_STOP on
set client_encoding = 'UTF8';

begin;

create table m_firma (
  nume_firma varchar(200) not null,
  -- Host name or address of the company's server; memo text because some
  -- sites keep a list of fallbacks here.
  ip         text,
  -- NULL means the server's default port.
  port       integer,
  db_name    text,
  activ      boolean,
  m_site     boolean      not null default false,
  constraint m_firma_pk primary key (nume_firma),
  constraint m_firma_port_ck check (port between 1 and 65535)
);

-- The client signs in with a read-only account.
grant select on m_firma to tiv;

commit;
