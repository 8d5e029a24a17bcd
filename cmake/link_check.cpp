// The program of the link checks: it only has to link.
int main() {
    return 0;
}
