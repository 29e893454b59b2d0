// The ThreadSanitizer settings of every test program of that build, so that a
// program run by hand reports as it does under ctest; TSAN_OPTIONS adds to
// them and overrides them.
//
// Qt, SQLite and the other system libraries are not instrumented: what they do
// inside (Qt's thread pool handing work over through its own futex-based
// mutex, say) would be reported as races between their own memory copies and
// allocations, none of which is ours. Their calls of the runtime's functions
// are left out (ignore_noninstrumented_modules); what remains is named in the
// suppressions file, each with its reason. Some tests fork a child that goes
// on without exec and starts threads there: the runtime would end the whole
// test program at the child's first thread unless told to go on
// (die_after_fork=0); the child's threads run, unchecked.

extern "C" const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1 die_after_fork=0 second_deadlock_stack=1 suppressions=" VELCURIN_TSAN_SUPPRESSIONS;
}
