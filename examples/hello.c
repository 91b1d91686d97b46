/* hello.c: the example that `make run` lists. */
#include <stdio.h>

int main(void)
{
	printf("Hello, printer.\n");
	return 0;
}
