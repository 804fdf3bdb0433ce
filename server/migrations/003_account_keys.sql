-- Keys of the accounts whose own reports and asks must carry a tag. The key is 64 hexadecimal
-- digits; last_counter is the highest counter the server accepted for the account, so a datagram
-- recorded and sent again is refused also after a restart. Anyone who can read this table can
-- speak for these accounts: the store is readable by the service's user only.
CREATE TABLE account_keys (
    account TEXT PRIMARY KEY,
    key_hex TEXT NOT NULL,
    last_counter BIGINT NOT NULL
);
-- Raised by every change of the keys, so servers reread them only then.
CREATE TABLE account_keys_version (
    version BIGINT NOT NULL
);
INSERT INTO account_keys_version (version) VALUES (0);
