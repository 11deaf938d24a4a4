/* A stand-in vendor library: two entry points resolved by name, as bindings do. */
int FakeVendorVersion(void) { return 0x0102; }
int FakeVendorAdd(int a, int b) { return a + b; }
