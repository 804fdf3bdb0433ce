-- The people who use the server's web view: operators, each with a password hash (argon2id, in
-- the self-describing text libsodium writes) and what it may see: every account (sees_all = 1)
-- or only the accounts listed for it in operator_sees.
CREATE TABLE operators (
    name TEXT PRIMARY KEY,
    password_hash TEXT NOT NULL,
    sees_all INTEGER NOT NULL
);
CREATE TABLE operator_sees (
    operator TEXT NOT NULL,
    account TEXT NOT NULL,
    PRIMARY KEY (operator, account)
);
