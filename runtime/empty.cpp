// Stands in for a runtime folder that has no sources yet.
