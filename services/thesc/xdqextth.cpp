// xdqextth: the thesaurus compiler program (tvxthesc.h).
#include "tvxthesc.h"

int main(int argc, char** argv) { return tvxThesaurusCompile(argc, argv, hvkCNETregist); }
