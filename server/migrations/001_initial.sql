-- The tracking server's store. One schema for SQLite and PostgreSQL: only types and statements
-- both read alike. Account ids are UTF-8 text (each byte of the wire id a Latin-1 character);
-- times are the server's receive times in UTC milliseconds; coordinates are the message's units,
-- degrees x 10^6.

-- Every accepted own report, with who sent it.
CREATE TABLE history (
    received_ms BIGINT NOT NULL,
    account TEXT NOT NULL,
    latitude INTEGER NOT NULL,
    longitude INTEGER NOT NULL,
    speed INTEGER NOT NULL,
    course INTEGER NOT NULL,
    altitude INTEGER NOT NULL,
    status INTEGER NOT NULL,
    quality INTEGER NOT NULL,
    sender_address TEXT NOT NULL,
    sender_port INTEGER NOT NULL
);
-- Exports read one account's stretch of time; retention removes the oldest rows first.
CREATE INDEX history_account_time ON history (account, received_ms);
CREATE INDEX history_time ON history (received_ms);

-- The latest report of each account: answers and start-up read this, never history.
CREATE TABLE latest (
    account TEXT PRIMARY KEY,
    received_ms BIGINT NOT NULL,
    latitude INTEGER NOT NULL,
    longitude INTEGER NOT NULL,
    speed INTEGER NOT NULL,
    course INTEGER NOT NULL,
    altitude INTEGER NOT NULL,
    status INTEGER NOT NULL,
    quality INTEGER NOT NULL,
    sender_address TEXT NOT NULL,
    sender_port INTEGER NOT NULL
);
-- Server processes sharing one store read each other's new reports by time.
CREATE INDEX latest_time ON latest (received_ms);

-- Who may see whom: target lets viewer locate it.
CREATE TABLE sharing (
    target TEXT NOT NULL,
    viewer TEXT NOT NULL,
    PRIMARY KEY (target, viewer)
);
-- Raised by every change of the rules, so servers reread them only then.
CREATE TABLE sharing_version (
    version BIGINT NOT NULL
);
INSERT INTO sharing_version (version) VALUES (0);
