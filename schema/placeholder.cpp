namespace rt { int schema_placeholder = 0; }
