#!/usr/bin/env bash
# Rebuilds the seed corpus of the fuzz targets in fuzz/corpus/: small
# databases made with the sqlite3 shell (a few pages of 512 or 1024 bytes,
# every kind of page and value), the small SQLite 2 files of the tests, and
# statements of the kinds our writers send.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
rm -rf "$corpus/sqlite3_recovery" "$corpus/sqlite2_recovery" "$corpus/detection" \
       "$corpus/sqlite2_sql" "$corpus/dao_sql"
mkdir -p "$corpus"/{sqlite3_recovery,sqlite2_recovery,detection,sqlite2_sql,dao_sql}

make_db() {  # name page_size encoding sql
  local file=$corpus/sqlite3_recovery/$1.db
  rm -f "$file"
  sqlite3 "$file" "PRAGMA page_size=$2; PRAGMA encoding='$3'; PRAGMA auto_vacuum=NONE; $4" >/dev/null
}

make_db plain 512 UTF-8 "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b REAL, c BLOB, d);
  INSERT INTO t VALUES(1,'one',1.5,x'00ff',NULL),(2,'two',-0.0,x'',7),(3,NULL,1e300,NULL,'x');"
make_db interior 512 UTF-8 "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<60)
  INSERT INTO t SELECT i, printf('value %03d', i) FROM n;"
make_db overflow 512 UTF-8 "CREATE TABLE big(k, v);
  INSERT INTO big VALUES(1, printf('%.*c', 1500, 'o')), (2, zeroblob(900));"
make_db schema 1024 UTF-8 "CREATE TABLE a(x INTEGER PRIMARY KEY, y UNIQUE);
  CREATE TABLE kv(k TEXT PRIMARY KEY, v) WITHOUT ROWID; CREATE INDEX a_y ON a(y);
  CREATE VIEW va AS SELECT * FROM a; CREATE TRIGGER ta AFTER INSERT ON a BEGIN SELECT 1; END;
  INSERT INTO a VALUES(1,'p'),(2,'q'); INSERT INTO kv VALUES('k1',1),('k2',2.5);"
make_db utf16 512 UTF-16le "CREATE TABLE u(t TEXT, n INTEGER); INSERT INTO u VALUES('ünï ✓',1),('b',-129);"
make_db utf16be 512 UTF-16be "CREATE TABLE u(t TEXT); INSERT INTO u VALUES('big end');"
make_db freelist 512 UTF-8 "CREATE TABLE f(v); INSERT INTO f VALUES(printf('%.*c', 2000, 'f'));
  CREATE TABLE g(w); INSERT INTO g VALUES(1),(2); DELETE FROM f;"

for f in basic.db multi.db prefixed.bin bigendian.db; do
  cp "$here/../tests/data/sqlite2/$f" "$corpus/sqlite2_recovery/"
done
cp "$corpus"/sqlite3_recovery/{plain,utf16}.db "$corpus"/sqlite2_recovery/{basic.db,prefixed.bin} "$corpus/detection/"

printf '%s' "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL, email TEXT UNIQUE, n NUMERIC);
CREATE VIEW v AS SELECT * FROM t; CREATE INDEX t_n ON t(n);
INSERT INTO t VALUES(1,'a','a@b',2.5); INSERT INTO t(name) VALUES('it''s');" >"$corpus/sqlite2_sql/schema.sql"
printf '%s' "BEGIN; CREATE TABLE [x y](a DEFAULT 'd', b INTEGER ON CONFLICT REPLACE, PRIMARY KEY(a));
REPLACE INTO [x y] VALUES(NULL, -1e5); INSERT OR IGNORE INTO \"x y\" VALUES('q', 0x10); COMMIT;" \
  >"$corpus/sqlite2_sql/transaction.sql"
printf '%s' "CREATE UNIQUE INDEX i ON t(a DESC, b); CREATE TRIGGER tr AFTER INSERT ON t BEGIN
INSERT INTO u VALUES(new.a); END; ROLLBACK; END;" >"$corpus/sqlite2_sql/trigger.sql"

printf '%s' "create Table [orders] ( [id]  INTEGER, [name]  TEXT, [pic]  OleObject )" >"$corpus/dao_sql/basic.sql"
printf '%s' "create Table [t] ( [n]  LONG, [s]  TEXT(20), [ok]  YESNO, [m]  MEMO, [d]  DATE, [c]  CURRENCY )" \
  >"$corpus/dao_sql/types.sql"
printf '%s' "create Table plain ( [b]  BINARY(16), [x]  OLE Object, [y]  Yes No, [z]  DOUBLE, [é]  SINGLE )" \
  >"$corpus/dao_sql/spelled.sql"
