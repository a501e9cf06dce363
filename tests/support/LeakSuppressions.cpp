// Debian 12's libvorbisfile (1.3.7) loses the list of stream serial numbers it
// builds while opening a file when it then refuses the file's headers: its
// header reader returns on several errors without freeing the list. That is a
// few bytes per damaged Ogg file, which the sanitizer build's leak checker
// reports. The library has no frame pointers, so only its module name marks
// the allocation; the reader object and everything the framework allocates
// around it are still checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbisfile.so\n";
}
