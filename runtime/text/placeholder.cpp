namespace rt { int runtime_placeholder = 0; }
