// Process entry of kestro_coach. Replaced by the real entry once the client loop exists.
int main() { return 0; }
