/* A small program for the seam check's own tests: built plain, with a seam (RACER_PROBE_SEAM) and
   stripped of its symbols. C, so the folder's test-program build (every .cpp below a folder of
   tests/) leaves it alone. */
#ifdef RACER_PROBE_SEAM
__attribute__((noinline)) int CountForTest(int v) { return v + 1; }
#endif

int main(int argc, char** argv) {
  (void)argv;
#ifdef RACER_PROBE_SEAM
  return CountForTest(argc) == 0 ? 1 : 0;
#else
  return argc == 0 ? 1 : 0;
#endif
}
