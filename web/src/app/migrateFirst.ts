import { migrateStorageKeys } from "./storageMigration";

migrateStorageKeys(typeof localStorage === "undefined" ? undefined : localStorage);
