namespace rt { int host_placeholder = 0; }
