// placeholder until the checksum is built
