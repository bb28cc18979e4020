// Stands in for a folder's sources while it has none.
