// Freed memory is filled, so that code built without the sanitizer (the GL driver) that reads a block
// another thread freed reads garbage and fails at once, instead of reading the block's stale contents,
// which the sanitizer's quarantine would keep intact.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options()
{
    return "max_free_fill_size=65536";
}
