// The per-layer link check's program: it is built with one engine layer's
// library whole (every object of it) on the layers below that layer alone,
// so a call from the layer into a layer above it fails to link. It runs
// nothing: the link is the check.
int main() { return 0; }
